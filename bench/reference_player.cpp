// Reference for the command benchmarks: the least a player needs to play a file the way the
// player's engine does (a playbin of its own per file, audio only, its volume the sound server's
// stream volume, accurate flushing seeks) and to take commands by the same two roads: an MPRIS 2
// player on the session bus, and the command line of a later launch handed over by GApplication.
// "reference_player FILE" starts it playing; later launches say "pause", "play", "play FILE",
// "seek SECONDS" or "volume LEVEL" (a level above 1 in per cent).
#include <gio/gio.h>
#include <gst/gst.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/gtk/gst/gstreamer.h"

namespace {

using namespace quorl::gtk;

// playbin's flags, as the engine sets them with a sound server: audio only, no volume of its own.
constexpr guint kAudioOnly = 0x2;
constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* kTrackId = "/app/quorl/bench/track";
constexpr const char* kInterfaces = R"xml(<node>
  <interface name="org.mpris.MediaPlayer2">
    <property name="Identity" type="s" access="read"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Play"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Seek"><arg direction="in" type="x" name="Offset"/></method>
    <method name="SetPosition">
      <arg direction="in" type="o" name="TrackId"/>
      <arg direction="in" type="x" name="Position"/>
    </method>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Position" type="x" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="CanControl" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
  </interface>
</node>)xml";

class Player {
 public:
  void open(const std::string& path) {
    if (!gstreamerReady()) return;
    GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    GstElement* made = gst_element_factory_make("playbin", nullptr);
    if (!uri || !made) return;
    Pipeline playbin(GST_ELEMENT(gst_object_ref_sink(made)));
    GstElement* sink = gst_element_factory_make("pulsesink", nullptr);
    if (!sink) return;
    // The playbin takes the sink's floating reference.
    g_object_set(made, "flags", kAudioOnly, "audio-sink", sink, "volume", volume_, "uri", uri.get(),
                 nullptr);
    // Nobody reads its messages: they are dropped rather than kept.
    GObjectPtr<GstBus> bus(gst_element_get_bus(made));
    gst_bus_set_flushing(bus.get(), TRUE);
    playbin_ = std::move(playbin);
    play();
  }
  void play() { setPlaying(true); }
  void pause() { setPlaying(false); }
  void toggle() { setPlaying(!playing_); }
  bool playing() const { return playing_; }

  gint64 position() const {
    gint64 position = 0;
    if (playbin_) gst_element_query_position(playbin_.get(), GST_FORMAT_TIME, &position);
    return position;
  }
  void seek(gint64 position) {
    if (!playbin_) return;
    gst_element_seek_simple(playbin_.get(), GST_FORMAT_TIME,
                            GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                            std::max<gint64>(0, position));
  }

  double volume() const { return volume_; }
  void setVolume(double volume) {
    volume_ = std::clamp(volume, 0.0, 1.0);
    if (playbin_) g_object_set(playbin_.get(), "volume", volume_, nullptr);
  }

  // One later launch's words after the program's name.
  void obey(const std::vector<std::string>& words) {
    if (words.empty()) return;
    const std::string& verb = words[0];
    const std::string argument = words.size() > 1 ? words[1] : "";
    if (verb == "pause") return pause();
    if (verb == "play" && argument.empty()) return play();
    if (verb == "play") return open(argument);
    if (verb == "seek") return seek(gint64(std::atof(argument.c_str()) * GST_SECOND));
    if (verb == "volume") {
      const double level = std::atof(argument.c_str());
      return setVolume(level > 1 ? level / 100 : level);
    }
    open(verb);
  }

 private:
  void setPlaying(bool playing) {
    playing_ = playing;
    if (playbin_) {
      gst_element_set_state(playbin_.get(), playing ? GST_STATE_PLAYING : GST_STATE_PAUSED);
    }
  }

  Pipeline playbin_;
  bool playing_ = false;
  double volume_ = 1;
};

void onMethodCall(GDBusConnection*, const char*, const char*, const char*, const char* method,
                  GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto& player = *static_cast<Player*>(data);
  const std::string_view name = method;
  if (name == "Play") player.play();
  if (name == "Pause") player.pause();
  if (name == "PlayPause") player.toggle();
  if (name == "Seek") {
    gint64 offset = 0;
    g_variant_get(parameters, "(x)", &offset);
    player.seek(player.position() + offset * GST_USECOND);
  }
  if (name == "SetPosition") {
    gint64 position = 0;
    g_variant_get(parameters, "(&ox)", nullptr, &position);
    player.seek(position * GST_USECOND);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* onGetProperty(GDBusConnection*, const char*, const char*, const char*,
                        const char* property, GError**, gpointer data) {
  const auto& player = *static_cast<Player*>(data);
  const std::string_view name = property;
  if (name == "Identity") return g_variant_new_string("Reference player");
  if (name == "SupportedUriSchemes" || name == "SupportedMimeTypes") {
    return g_variant_new_strv(nullptr, 0);
  }
  if (name == "PlaybackStatus") {
    return g_variant_new_string(player.playing() ? "Playing" : "Paused");
  }
  if (name == "Metadata") {
    GVariantBuilder metadata;
    g_variant_builder_init(&metadata, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&metadata, "{sv}", "mpris:trackid", g_variant_new_object_path(kTrackId));
    return g_variant_builder_end(&metadata);
  }
  if (name == "Position") return g_variant_new_int64(player.position() / GST_USECOND);
  if (name == "Volume") return g_variant_new_double(player.volume());
  // Every other property says what a player that plays, pauses and seeks can do.
  return g_variant_new_boolean(name != "CanQuit" && name != "CanRaise" && name != "HasTrackList");
}

gboolean onSetProperty(GDBusConnection*, const char*, const char*, const char*,
                       const char* property, GVariant* value, GError**, gpointer data) {
  if (std::string_view(property) != "Volume") return FALSE;
  static_cast<Player*>(data)->setVolume(g_variant_get_double(value));
  return TRUE;
}

// Registers both interfaces and asks for the name once the application is on the bus.
void publish(GApplication* app, gpointer data) {
  static const GDBusInterfaceVTable vtable = {onMethodCall, onGetProperty, onSetProperty, {}};
  auto* bus = g_application_get_dbus_connection(app);
  static Owned<GDBusNodeInfo, g_dbus_node_info_unref> node(
      g_dbus_node_info_new_for_xml(kInterfaces, nullptr));
  for (GDBusInterfaceInfo** interface = node->interfaces; *interface; ++interface) {
    g_dbus_connection_register_object(bus, kObjectPath, *interface, &vtable, data, nullptr,
                                      nullptr);
  }
  g_bus_own_name_on_connection(bus, "org.mpris.MediaPlayer2.quorlreference",
                               G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr, nullptr);
}

int onCommandLine(GApplication* app, GApplicationCommandLine* line, gpointer data) {
  static bool held = false;
  if (!held) g_application_hold(app);  // the first instance stays up
  held = true;
  int count = 0;
  GStrvPtr args(g_application_command_line_get_arguments(line, &count));
  static_cast<Player*>(data)->obey({args.get() + std::min(count, 1), args.get() + count});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Player player;
  GObjectPtr<GApplication> app(
      g_application_new("app.quorl.bench.player", G_APPLICATION_HANDLES_COMMAND_LINE));
  g_signal_connect(app.get(), "startup", G_CALLBACK(publish), &player);
  g_signal_connect(app.get(), "command-line", G_CALLBACK(onCommandLine), &player);
  return g_application_run(app.get(), argc, argv);
}
