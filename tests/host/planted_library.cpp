// A library planted in the directory sgmllint is run from, under the names of
// libraries it loads: if the loader ever took it from there, this would run
// in sgmllint's process and say so.
#include <unistd.h>

namespace {

__attribute__((constructor)) void announce() {
  static const char text[] = "planted library loaded\n";
  (void)!::write(2, text, sizeof text - 1);
}

}  // namespace
