#pragma once

#include <cstddef>

// Large blocks go back to the system when they are freed. glibc maps a block
// of its own for each allocation from 128 KiB up, but every mapped block freed
// raises that threshold to its size (up to 32 MiB): after the first decoded
// picture or board answer, the next ones of a few MiB come from the heaps of
// the threads that made them, and freed they stay there as free space that
// allocations of other sizes seldom fill. A program open all day, opening
// tickets with pictures and reloading its board, grew by that alone.
namespace MemoryReturn {

// Allocations of this size and more are mapped on their own.
inline constexpr std::size_t mappedFrom = std::size_t(1) << 20;

// Before the first thread starts. False where the C library is not glibc's,
// or a sanitizer's allocator stands in for it: nothing changes then.
bool configure();

// What a ticket's window held (its render thread's scene and buffers, the
// page's messages, the pictures) is freed across the heaps of many threads,
// and most of it stays there as free space: opening ticket after ticket, the
// program grew by a third of a MiB each. A moment after the last call (on
// the GUI thread) the free pages of every heap go back to the system, on a
// worker. Does nothing unless configure() took.
void returnFreedSoon();

// From now on, returnFreedSoon() whenever a window of the application goes
// (its platform surface is destroyed). Once the application object exists.
void returnFreedWhenWindowsGo();

} // namespace MemoryReturn
