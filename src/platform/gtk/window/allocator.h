#pragma once

namespace quorl::gtk {

// Has the C allocator keep the memory of large blocks once freed, for the next ones. Drawing the
// window on the CPU allocates pictures of the window's size for every frame; by default each comes
// fresh from the kernel and goes back on free, and clearing its new pages cost the host about a
// third of its drawing. Thresholds the user set in GLIBC_TUNABLES stay.
void keepFreedPicturesForReuse();

}  // namespace quorl::gtk
