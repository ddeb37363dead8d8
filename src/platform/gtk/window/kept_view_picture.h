#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "lib/kept_picture.h"
#include "platform/gtk/glib/gobject_ptr.h"

namespace quorl::gtk {

// A picture of the web view as it last looked, kept in the cache at exit and shown over the view
// at the next start until the page paints itself: the window has its first frame long before the
// web process has the page's. The picture takes no pointer, no focus and no drop; what the user
// does reaches the page beneath it.
class KeptViewPicture {
 public:
  // `file` where the picture is kept; `viewSize` the view's size in the window's own pixels.
  KeptViewPicture(std::filesystem::path file, PictureSize viewSize);
  ~KeptViewPicture();
  KeptViewPicture(const KeptViewPicture&) = delete;
  KeptViewPicture& operator=(const KeptViewPicture&) = delete;

  // The picture, to lie over the web view in an overlay (under what the window draws over the
  // page itself).
  GtkWidget* widget() const { return picture_.get(); }

  // The picture gives way to the page of `view` once it has painted, or once its web process is
  // gone; call before the page loads.
  void giveWayTo(WebKitWebView* view);
  // Shows the kept picture, when one is kept for a view of this size at `display`'s scale; a file
  // that is anything else is left unread or unused.
  void showKept(GdkDisplay* display);
  // Keeps the picture of `view` once its page has painted, taking it when `window` is asked to
  // close, before it closes. `view` lives as long as `window`.
  void keepAtClose(GtkWindow* window, WebKitWebView* view);
  // Keeps the picture of `view` now, while the application quits with its window still open:
  // spins the main context until it is kept or a moment has passed.
  void keepNow(WebKitWebView* view);

  // For the end-to-end tests (see testing.h).
  bool shown() const;

  struct Keeping;

 private:
  void giveWay();
  static gboolean onFadeTick(GtkWidget* picture, GdkFrameClock* clock, gpointer self);
  using Kept = std::function<void()>;
  // Takes the picture of `view` and writes it, then calls `kept`, once, within a moment.
  void keep(WebKitWebView* view, Kept kept);
  static gboolean onCloseRequest(GtkWindow* window, gpointer self);

  std::filesystem::path file_;
  PictureSize viewSize_;
  GObjectPtr<GtkWidget> picture_;
  bool pagePainted_ = false;
  bool closing_ = false;
  WebKitWebView* view_ = nullptr;
  std::shared_ptr<Keeping> keeping_;
  guint fade_ = 0;
  gint64 fadeStart_ = 0;
};

}  // namespace quorl::gtk
