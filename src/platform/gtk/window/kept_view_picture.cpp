#include "platform/gtk/window/kept_view_picture.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

#include "lib/atomic_file.h"
#include "platform/gtk/app/testing.h"
#include "platform/gtk/web/page_painted.h"

namespace quorl::gtk {
namespace {

constexpr const char* kPictureKey = "quorl-kept-view-picture";
// The picture fades out over the page rather than leaving it at once: what the page restores
// may differ a little from what it showed at exit.
constexpr gint64 kFadeMicroseconds = 150'000;
// A web process that does not answer does not hold the window open.
constexpr guint kKeepingMilliseconds = 1000;

PictureSize scaled(PictureSize size, int scale) {
  return {size.width * scale, size.height * scale};
}

// The display's scale, as the window will draw at on its first monitor.
int displayScale(GdkDisplay* display) {
  auto* monitors = gdk_display_get_monitors(display);
  GObjectPtr<GdkMonitor> first(monitors ? GDK_MONITOR(g_list_model_get_item(monitors, 0))
                                        : nullptr);
  return first ? std::max(1, gdk_monitor_get_scale_factor(first.get())) : 1;
}

}  // namespace

// One keeping of the view's picture: finished once, by the snapshot's answer or by the time limit,
// whichever comes first. The answer may come after the picture's owner is gone, so it holds
// what it needs itself.
struct KeptViewPicture::Keeping {
  std::filesystem::path file;
  PictureSize expected;
  std::function<void()> kept;
  guint limit = 0;
  bool done = false;
};

namespace {

using Keeping = KeptViewPicture::Keeping;
using KeepingPtr = std::shared_ptr<Keeping>;

void finish(Keeping& keeping) {
  if (keeping.done) return;
  keeping.done = true;
  if (keeping.limit) g_source_remove(keeping.limit);
  keeping.limit = 0;
  keeping.kept();
}

// Writes the picture when it is the view's at the size the next start looks for; anything else
// (a window resized, a view not drawn) is not kept.
void write(const Keeping& keeping, GdkTexture* texture) {
  if (!texture || gdk_texture_get_width(texture) != keeping.expected.width ||
      gdk_texture_get_height(texture) != keeping.expected.height) {
    return;
  }
  const GBytesPtr png(gdk_texture_save_to_png_bytes(texture));
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(png.get(), &size));
  (void)replaceFileContents(keeping.file, std::string_view(data, size));
}

void onSnapshot(GObject* view, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<KeepingPtr> owner(static_cast<KeepingPtr*>(data));
  auto& keeping = **owner;
  const GObjectPtr<GdkTexture> texture(
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr));
  if (!keeping.done) write(keeping, texture.get());
  finish(keeping);
}

}  // namespace

KeptViewPicture::KeptViewPicture(std::filesystem::path file, PictureSize viewSize)
    : file_(std::move(file)),
      viewSize_(viewSize),
      picture_(GTK_WIDGET(g_object_ref_sink(gtk_picture_new()))) {
  auto* picture = picture_.get();
  gtk_widget_set_can_target(picture, FALSE);
  gtk_widget_set_can_focus(picture, FALSE);
  gtk_picture_set_can_shrink(GTK_PICTURE(picture), TRUE);
  gtk_picture_set_content_fit(GTK_PICTURE(picture), GTK_CONTENT_FIT_FILL);
  gtk_widget_set_visible(picture, FALSE);
  g_object_set_data(G_OBJECT(picture), kPictureKey, this);
}

KeptViewPicture::~KeptViewPicture() {
  auto* picture = picture_.get();
  if (fade_) gtk_widget_remove_tick_callback(picture, fade_);
  g_object_set_data(G_OBJECT(picture), kPictureKey, nullptr);
}

void KeptViewPicture::giveWayTo(WebKitWebView* view) {
  onPagePainted(view, [this] {
    pagePainted_ = true;
    giveWay();
  });
  // With its web process gone the page paints nothing more; the view shows why.
  g_signal_connect(
      view, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
        static_cast<KeptViewPicture*>(self)->giveWay();
      }),
      this);
}

void KeptViewPicture::showKept(GdkDisplay* display) {
  const auto expected = scaled(viewSize_, displayScale(display));
  auto read = readDataFile(file_, maxKeptPictureBytes(expected));
  if (!read.ok() || !read.value() || !fitsKeptPicture(*read.value(), expected)) return;
  auto bytes = std::move(*read.value());
  const GBytesPtr data(g_bytes_new(bytes.data(), bytes.size()));
  const GObjectPtr<GdkTexture> texture(gdk_texture_new_from_bytes(data.get(), nullptr));
  // The header said the size; the decoder has the last word on the pixels.
  if (!texture || gdk_texture_get_width(texture.get()) != expected.width ||
      gdk_texture_get_height(texture.get()) != expected.height) {
    return;
  }
  gtk_picture_set_paintable(GTK_PICTURE(picture_.get()), GDK_PAINTABLE(texture.get()));
  gtk_widget_set_opacity(picture_.get(), 1);
  gtk_widget_set_visible(picture_.get(), TRUE);
}

bool KeptViewPicture::shown() const { return gtk_widget_get_visible(picture_.get()); }

void KeptViewPicture::giveWay() {
  auto* picture = picture_.get();
  if (!gtk_widget_get_visible(picture) || fade_) return;
  fadeStart_ = 0;
  fade_ = gtk_widget_add_tick_callback(picture, &KeptViewPicture::onFadeTick, this, nullptr);
}

gboolean KeptViewPicture::onFadeTick(GtkWidget* picture, GdkFrameClock* clock, gpointer data) {
  auto& self = *static_cast<KeptViewPicture*>(data);
  const gint64 now = gdk_frame_clock_get_frame_time(clock);
  if (!self.fadeStart_) self.fadeStart_ = now;
  const double left = 1.0 - static_cast<double>(now - self.fadeStart_) / kFadeMicroseconds;
  if (left > 0) {
    gtk_widget_set_opacity(picture, left);
    return G_SOURCE_CONTINUE;
  }
  self.fade_ = 0;
  gtk_widget_set_visible(picture, FALSE);
  // The pixels are of no more use this run.
  gtk_picture_set_paintable(GTK_PICTURE(picture), nullptr);
  return G_SOURCE_REMOVE;
}

void KeptViewPicture::keep(WebKitWebView* view, Kept kept) {
  // Before its page painted, the view shows nothing worth keeping; the picture kept stays.
  if (!pagePainted_) return kept();
  auto keeping = keeping_ = std::make_shared<Keeping>(Keeping{
      .file = file_,
      .expected = scaled(viewSize_, gtk_widget_get_scale_factor(GTK_WIDGET(view))),
      .kept = std::move(kept),
  });
  keeping->limit = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kKeepingMilliseconds,
      +[](gpointer data) -> gboolean {
        auto& keeping = **static_cast<KeepingPtr*>(data);
        keeping.limit = 0;
        finish(keeping);
        return G_SOURCE_REMOVE;
      },
      std::make_unique<KeepingPtr>(keeping).release(),
      [](gpointer data) { std::unique_ptr<KeepingPtr>(static_cast<KeepingPtr*>(data)); });
  webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                               nullptr, onSnapshot,
                               std::make_unique<KeepingPtr>(keeping).release());
}

void KeptViewPicture::keepAtClose(GtkWindow* window, WebKitWebView* view) {
  view_ = view;
  g_signal_connect(window, "close-request", G_CALLBACK(&KeptViewPicture::onCloseRequest), this);
}

gboolean KeptViewPicture::onCloseRequest(GtkWindow* window, gpointer data) {
  auto& self = *static_cast<KeptViewPicture*>(data);
  // With nothing to keep the window closes now: a close asked for from this handler would be
  // one GTK ignores, and the window would stay.
  if (self.closing_ || !self.view_ || !self.pagePainted_) return FALSE;
  self.closing_ = true;
  // The window closes once its picture is kept; held by a reference until then.
  std::shared_ptr<GtkWindow> held(GTK_WINDOW(g_object_ref(window)), g_object_unref);
  self.keep(self.view_, [held] { gtk_window_close(held.get()); });
  return TRUE;
}

void KeptViewPicture::keepNow(WebKitWebView* view) {
  // A keeping begun by a close the window was asked for is waited for as well.
  if (!closing_) {
    closing_ = true;
    keep(view, [] {});
  }
  while (keeping_ && !keeping_->done) g_main_context_iteration(nullptr, TRUE);
}

namespace testing {
bool keptViewPictureShown(WebKitWebView* view) {
  GtkWidget* overlay = gtk_widget_get_parent(GTK_WIDGET(view));
  for (GtkWidget* child = overlay ? gtk_widget_get_first_child(overlay) : nullptr; child;
       child = gtk_widget_get_next_sibling(child)) {
    if (auto* picture =
            static_cast<KeptViewPicture*>(g_object_get_data(G_OBJECT(child), kPictureKey))) {
      if (picture->shown()) return true;
    }
  }
  return false;
}
}  // namespace testing

}  // namespace quorl::gtk
