// The heap an opened image costs per node, besides the nodes' names: opens the image given,
// measures the allocator's bytes in use before and after, and takes off what long names hold.
#include <malloc.h>

#include <cstdio>

#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "platform/block_pool.h"

namespace {

struct Census {
    std::size_t nodes = 0;
    std::size_t nameHeap = 0;
};

// Names longer than the string's inline buffer live in a heap block of their own.
std::size_t NameHeap(const std::string& name) {
    if (name.capacity() <= 15) {
        return 0;
    }
    return malloc_usable_size(const_cast<char*>(name.data())) + sizeof(std::size_t);
}

void Count(const nerit::NeritISONodeTree& folder, Census& census) {
    for (const auto& child : folder.Children()) {
        ++census.nodes;
        census.nameHeap += NameHeap(child->Name());
        if (child->IsDirectory()) {
            Count(static_cast<const nerit::NeritISONodeTree&>(*child), census);
        }
    }
}

// The general heap and the block pool that nodes and extents come from.
std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd + nerit::BlockPool::Shared().BytesInUse();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: node_memory IMAGE\n", stderr);
        return 2;
    }
    const std::size_t before = HeapInUse();
    nerit::NeritISOControl document;
    if (!nerit::Succeeded(document.Open(argv[1]))) {
        std::fputs("the image does not open\n", stderr);
        return 1;
    }
    const std::size_t heap = HeapInUse() - before;
    Census census;
    Count(*document.Root(), census);
    const double perNode =
        static_cast<double>(heap - census.nameHeap) / static_cast<double>(census.nodes);
    std::printf(
        "nodes: %zu\nheap: %zu bytes\nlong names: %zu bytes\nper node besides its name: %.1f "
        "bytes\n",
        census.nodes, heap, census.nameHeap, perNode);
    return 0;
}
