// The window's first frame at a second start: the view as it looked when the player last quit,
// shown until the page paints itself, then giving way to it without a jump; what the user does
// meanwhile reaches the page. A kept file that is not such a picture is never shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "pictures.h"
#include "platform/gtk/app/testing.h"
#include "platform/gtk/glib/gobject_ptr.h"
#include "player_harness.h"

// Last: X11's macros clash with names in the headers above.
#include <X11/extensions/XTest.h>
#include <gdk/x11/gdkx.h>

namespace quorl::e2e {
namespace {

using gtk::testing::keptViewPictureShown;

std::filesystem::path keptPicture() {
  return std::filesystem::path(g_get_user_cache_dir()) / "app.quorl.player" / "view.png";
}

// Set in the page two frames after its first paint: by then the host has heard of the paint,
// which it is told of a frame after it.
constexpr const char* kHostHeardThePaint =
    "addEventListener('quorl:first-paint', () => requestAnimationFrame(() => "
    "requestAnimationFrame(() => { window.__hostHeard = true; })));";

void markWhenTheHostHeardThePaint(WebKitWebView* view) {
  addScriptAtDocumentStart(view, kHostHeardThePaint);
}

// Runs the player until the host has heard its page paint and quits it, which keeps the view's
// picture.
void runOnceAndQuit() {
  ASSERT_EQ(
      runPlayer([](Page& page) { EXPECT_TRUE(page.waitFor("window.__hostHeard === true")); }, {},
                [](GtkWindow*, WebKitWebView* view) { markWhenTheHostHeardThePaint(view); }),
      0);
}

// Calls `painted` once the page announces its first paint, as soon as the host could hear it.
void onThePagesFirstPaint(WebKitWebView* view, std::function<void()>* painted) {
  auto* content = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler(content, "testPainted", nullptr);
  g_signal_connect(content, "script-message-received::testPainted",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, gpointer painted) {
                     (*static_cast<std::function<void()>*>(painted))();
                   }),
                   painted);
  addScriptAtDocumentStart(
      view,
      "addEventListener('quorl:first-paint', () => "
      "window.webkit.messageHandlers.testPainted.postMessage(null), { once: true });");
}

// Calls `drawn` after the window's first frame is drawn.
void onTheWindowsFirstFrame(GtkWindow* window, std::function<void()>* drawn) {
  g_signal_connect(window, "map", G_CALLBACK(+[](GtkWidget* window, gpointer drawn) {
                     g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint",
                                      G_CALLBACK(+[](GdkFrameClock* clock, gpointer drawn) {
                                        g_signal_handlers_disconnect_by_data(clock, drawn);
                                        (*static_cast<std::function<void()>*>(drawn))();
                                      }),
                                      drawn);
                   }),
                   drawn);
}

// A real click of the pointer's first button, through the X server, at the view's point (x, y).
void clickThroughTheServer(WebKitWebView* view, double x, double y) {
  auto* window = GTK_WIDGET(gtk_widget_get_root(GTK_WIDGET(view)));
  graphene_point_t point;
  graphene_point_init(&point, static_cast<float>(x), static_cast<float>(y));
  graphene_point_t inWindow;
  ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(view), window, &point, &inWindow));
  double left = 0, top = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(window), &left, &top);
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  int rootX = 0, rootY = 0;
  ::Window child = 0;
  XTranslateCoordinates(display, gdk_x11_surface_get_xid(surface), DefaultRootWindow(display),
                        int(left + inWindow.x), int(top + inWindow.y), &rootX, &rootY, &child);
  XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
}

// The page's trusted clicks, counted from its first script on.
constexpr const char* kClickCounter =
    "window.__clicks = 0; addEventListener('click', (e) => { if (e.isTrusted) window.__clicks++; "
    "}, true);";

void countClicks(WebKitWebView* view) { addScriptAtDocumentStart(view, kClickCounter); }

TEST(StartPicture, ASecondStartShowsTheKeptPictureUntilThePagePaintsAndThenThePage) {
  runOnceAndQuit();
  ASSERT_TRUE(std::filesystem::is_regular_file(keptPicture())) << "no picture was kept at exit";
  gtk::GObjectPtr<GdkTexture> kept(gdk_texture_new_from_filename(keptPicture().c_str(), nullptr));
  ASSERT_TRUE(kept);
  const auto keptPixels = pixelsOf(kept.get());

  struct Start {
    WebKitWebView* view = nullptr;
    bool pagePainted = false;
    bool firstFrameSeen = false;
    bool pictureAtFirstFrame = false;
    bool pagePaintedAtFirstFrame = false;
    Picture firstFrame;
    std::function<void()> painted;
    std::function<void()> drawn;
  } start;
  start.painted = [&] { start.pagePainted = true; };
  start.drawn = [&] {
    start.firstFrameSeen = true;
    start.pictureAtFirstFrame = keptViewPictureShown(start.view);
    start.pagePaintedAtFirstFrame = start.pagePainted;
    start.firstFrame = pixelsOf(windowPicture(start.view).get());
  };
  const int status = runPlayer(
      [&](Page& page) {
        ASSERT_TRUE(start.firstFrameSeen);
        EXPECT_TRUE(start.pictureAtFirstFrame) << "the window's first frame showed no picture";
        EXPECT_FALSE(start.pagePaintedAtFirstFrame);
        // The first frame is the kept picture, but for the visualizer's box the window draws.
        const std::vector<Region> visualizer = {regionOf(page, ".visualizer")};
        EXPECT_EQ(differingPixels(start.firstFrame, keptPixels, visualizer), 0u);
        // Then the page (the harness waits for the picture to give way), looking as it did: the
        // picture leaves without a jump.
        const auto shown = pixelsOf(windowPicture(page.view()).get());
        const auto all = static_cast<std::size_t>(shown.width) * shown.height;
        EXPECT_LE(differingPixels(shown, keptPixels, visualizer) * 100, all);
      },
      {},
      [&](GtkWindow* window, WebKitWebView* view) {
        start.view = view;
        onThePagesFirstPaint(view, &start.painted);
        onTheWindowsFirstFrame(window, &start.drawn);
      });
  EXPECT_EQ(status, 0);
}

TEST(StartPicture, AClickAsThePagePaintsUnderThePictureReachesThePage) {
  runOnceAndQuit();
  ASSERT_TRUE(std::filesystem::is_regular_file(keptPicture()));
  struct Start {
    WebKitWebView* view = nullptr;
    bool pictureAtClick = false;
    std::function<void()> painted;
  } start;
  // At the page's first paint the picture still lies over it, and goes a moment later.
  start.painted = [&] {
    start.pictureAtClick = keptViewPictureShown(start.view);
    const int width = gtk_widget_get_width(GTK_WIDGET(start.view));
    const int height = gtk_widget_get_height(GTK_WIDGET(start.view));
    clickThroughTheServer(start.view, width - 4, height - 4);
  };
  const int status = runPlayer(
      [&](Page& page) {
        EXPECT_TRUE(start.pictureAtClick) << "the picture was gone before the click";
        EXPECT_TRUE(page.waitFor("window.__clicks === 1")) << "the click did not reach the page";
      },
      {},
      [&](GtkWindow*, WebKitWebView* view) {
        start.view = view;
        countClicks(view);
        onThePagesFirstPaint(view, &start.painted);
      });
  EXPECT_EQ(status, 0);
}

TEST(StartPicture, AWindowClosedBeforeItsPageIsPaintedClosesAtOnce) {
  // Closed as soon as it is drawn, long before its page paints: nothing is kept, nothing holds it.
  std::function<void()> close;
  const int status = runPlayer(
      [](Page&) { ADD_FAILURE() << "the window stayed open and its page loaded"; }, {},
      [&close](GtkWindow* window, WebKitWebView*) {
        close = [window] {
          g_idle_add_once([](gpointer window) { gtk_window_close(GTK_WINDOW(window)); }, window);
        };
        onTheWindowsFirstFrame(window, &close);
      });
  EXPECT_EQ(status, 0);
}

TEST(StartPicture, AWindowAskedToCloseKeepsThePictureBeforeItCloses) {
  const int status = runPlayer(
      [](Page& page) {
        ASSERT_TRUE(page.waitFor("window.__hostHeard === true"));
        ASSERT_FALSE(std::filesystem::exists(keptPicture()));
        // Behind the player's own handler, which holds the close until the picture is kept and then
        // closes again: this one keeps the window for the test to go on with.
        bool closing = false;
        const auto held =
            g_signal_connect(page.window(), "close-request",
                             G_CALLBACK(+[](GtkWindow*, gpointer closing) -> gboolean {
                               *static_cast<bool*>(closing) = true;
                               return TRUE;
                             }),
                             &closing);
        gtk_window_close(page.window());
        EXPECT_TRUE(spinUntil([&] { return closing; }, std::chrono::seconds(10)))
            << "the window never went on to close";
        g_signal_handler_disconnect(page.window(), held);
        gtk::GObjectPtr<GdkTexture> kept(
            gdk_texture_new_from_filename(keptPicture().c_str(), nullptr));
        ASSERT_TRUE(kept) << "no picture was kept before the window closed";
        EXPECT_EQ(gdk_texture_get_width(kept.get()), gtk_widget_get_width(GTK_WIDGET(page.view())));
        EXPECT_EQ(gdk_texture_get_height(kept.get()),
                  gtk_widget_get_height(GTK_WIDGET(page.view())));
      },
      {}, [](GtkWindow*, WebKitWebView* view) { markWhenTheHostHeardThePaint(view); });
  EXPECT_EQ(status, 0);
}

// A PNG of `width` by `height` pixels of one colour, as GTK writes one.
std::string pngOf(int width, int height) {
  const std::vector<guchar> pixels(static_cast<std::size_t>(width) * height * 4, 0x80);
  gtk::GBytesPtr bytes(g_bytes_new(pixels.data(), pixels.size()));
  gtk::GObjectPtr<GdkTexture> texture(gdk_memory_texture_new(
      width, height, GDK_MEMORY_R8G8B8A8, bytes.get(), static_cast<gsize>(width) * 4));
  gtk::GBytesPtr png(gdk_texture_save_to_png_bytes(texture.get()));
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(png.get(), &size));
  return {data, size};
}

TEST(StartPicture, AKeptFileThatIsNoPictureOfTheViewIsNeverShown) {
  // What is kept, and whether the next exit can keep a good picture in its place.
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
  };
  const std::vector<Case> cases = {
      {"noise", [](const auto& file) { fixtures::writeFile(file, fixtures::patternBytes(4096)); }},
      {"a PNG of another size",
       [](const auto& file) { fixtures::writeFile(file, pngOf(320, 200)); }},
      {"the view's PNG cut short",
       [](const auto& file) {
         const auto whole = pngOf(1120, 760);
         fixtures::writeFile(file, whole.substr(0, whole.size() / 2));
       }},
      {"a header of the view's size over garbage",
       [](const auto& file) {
         fixtures::writeFile(file, pngOf(1120, 760).substr(0, 33) + fixtures::patternBytes(65536));
       }},
      {"a link to an endless device",
       [](const auto& file) { std::filesystem::create_symlink("/dev/zero", file); }},
      {"a folder", [](const auto& file) { std::filesystem::create_directories(file); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(keptPicture());
    std::filesystem::create_directories(keptPicture().parent_path());
    c.make(keptPicture());
    struct Start {
      WebKitWebView* view = nullptr;
      bool pictureEver = false;
      std::function<void()> drawn;
    } start;
    start.drawn = [&] { start.pictureEver = keptViewPictureShown(start.view); };
    const int status = runPlayer(
        [&](Page& page) {
          EXPECT_FALSE(start.pictureEver) << "the window showed the kept file";
          EXPECT_FALSE(keptViewPictureShown(page.view()));
          EXPECT_TRUE(page.waitFor("document.querySelector('.playButton')"));
        },
        {},
        [&](GtkWindow* window, WebKitWebView* view) {
          start.view = view;
          onTheWindowsFirstFrame(window, &start.drawn);
        });
    EXPECT_EQ(status, 0);
  }
}

}  // namespace
}  // namespace quorl::e2e
