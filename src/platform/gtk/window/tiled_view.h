#pragma once

#include <gtk/gtk.h>

namespace quorl::gtk {

// A WebKitWebView whose picture reaches GTK as tiles. Drawn without GL compositing, the web view
// hands GTK the whole page as one new picture for each of the page's paints, however little of
// it changed, and GTK's cairo renderer then redraws the view's whole area: a second of the time
// label cost as much as a new page. This view keeps the tiles of its last picture and replaces
// only those whose pixels changed, so GTK redraws those alone. Only for the cairo renderer: with
// GL compositing the page's picture already reaches GTK as it is best drawn.
GType tiledWebViewType();

}  // namespace quorl::gtk
