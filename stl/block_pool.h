// Fixed-size blocks for the objects an analysis makes and frees by the
// million: parse-tree nodes and their payloads. Taking a block from a
// thread's free list and giving it back costs a few instructions where the
// general allocator costs a hundred, and the blocks carry no header.
//
// Blocks come from chunks that belong to the process and are freed when the
// library is unloaded (or the process ends); freed blocks go to the free list
// of the thread that frees them. Memory therefore stays at its peak once
// reached, as with the general allocator's arenas; an analysis frees its
// tree on the thread that built it, so no thread keeps feeding another.
//
// Under AddressSanitizer the pool steps aside, so that every block is still
// checked for use after free and overflow.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define STL_BLOCK_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STL_BLOCK_POOL 0
#endif
#endif
#ifndef STL_BLOCK_POOL
#define STL_BLOCK_POOL 1
#endif

namespace stl {

// Whether _treenode<T> takes its nodes from a _blockpool: only for payloads
// that opt in (the parse tree's), so that long-lived trees stay with the
// general allocator.
template <typename T>
struct _pooled {
  static constexpr bool value = false;
};

template <size_t Size, size_t Align>
class _blockpool {
 public:
  static void* allocate() {
#if STL_BLOCK_POOL
    Block*& head = freeList();
    if (Block* b = head) {
      head = b->next;
      return b;
    }
    return carve();
#else
    // malloc rather than operator new: a string buffer's block may later be
    // grown with realloc and freed with free.
    void* p = std::malloc(Size);
    if (!p) std::abort();
    return p;
#endif
  }

  static void release(void* p) noexcept {
#if STL_BLOCK_POOL
    if (!p) return;
    Block* b = static_cast<Block*>(p);
    Block*& head = freeList();
    b->next = head;
    head = b;
#else
    std::free(p);
#endif
  }

 private:
  union Block {
    Block* next;
    alignas(Align) unsigned char bytes[Size];
  };
  static constexpr size_t BlocksPerChunk = (64 * 1024) / sizeof(Block);

  // Every chunk ever made, freed with the registry at unload or exit, when
  // no analysis is running any more.
  struct Registry {
    std::mutex lock;
    std::vector<Block*> chunks;
    ~Registry() {
      for (Block* c : chunks) ::operator delete(c);
    }
  };

  static Registry& registry() {
    static Registry r;
    return r;
  }

  // Initial-exec: a pointer per pool in the static TLS block, read without
  // a call (the general model costs a call into the dynamic loader per
  // allocation in a library that is loaded with dlopen).
  static Block*& freeList() {
    thread_local Block* head __attribute__((tls_model("initial-exec"))) = nullptr;
    return head;
  }

  // The part of the thread's newest chunk that no block has been taken from
  // yet. Blocks are taken from it in order, so a page of the chunk is first
  // touched when a block on it is first used: threading the whole chunk onto
  // the free list up front would touch all its pages at once, a page fault
  // each, for blocks that a small analysis may never use.
  struct Fresh {
    Block* next = nullptr;
    Block* end = nullptr;
  };
  static Fresh& fresh() {
    thread_local Fresh f __attribute__((tls_model("initial-exec")));
    return f;
  }

  __attribute__((noinline)) static void* carve() {
    Fresh& f = fresh();
    if (f.next == f.end) {
      Block* chunk = static_cast<Block*>(::operator new(sizeof(Block) * BlocksPerChunk));
      {
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        r.chunks.push_back(chunk);
      }
      f.next = chunk;
      f.end = chunk + BlocksPerChunk;
    }
    return f.next++;
  }
};

}  // namespace stl
