/*
 * Publishes the player on D-Bus through the MPRIS interfaces, so that desktop panels and media
 * keys can show and steer it. State arrives through showEngine and showPage, which replace the
 * stored copies inside announce; that signals only the properties whose values differ afterwards.
 * Requests arrive through the GDBus callbacks and leave as control events or as the raise and quit
 * actions. Files to open are gathered first and handed over in one go from an idle callback.
 */
#include "platform/gtk/desktop/media_controls.h"

#include <array>
#include <string_view>

#include "lib/audio_files.h"

namespace quorl::gtk {
namespace {

constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
// The path MPRIS reserves for "no current track". The track id has to be a valid object path, so
// an empty string could not stand in.
constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
// More files waiting to open than anyone picks by hand; a client past this is flooding.
constexpr std::size_t kMaxWaitingOpens = 256;

// The constructor registers the interfaces by position, the root one first and the player second,
// so their order here matters. GDBus checks calls against this text; a property added here also
// needs a branch in rootProperty or playerProperty, or reading it gives an error.
constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg direction="in" type="x" name="Offset"/></method>
    <method name="SetPosition">
      <arg direction="in" type="o" name="TrackId"/>
      <arg direction="in" type="x" name="Position"/>
    </method>
    <method name="OpenUri"><arg direction="in" type="s" name="Uri"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read">
      <annotation name="org.freedesktop.DBus.Property.EmitsChangedSignal" value="false"/>
    </property>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read">
      <annotation name="org.freedesktop.DBus.Property.EmitsChangedSignal" value="false"/>
    </property>
  </interface>
</node>
)xml";

// The player's properties that follow playback; Position is read by polling instead.
constexpr std::array<std::string_view, 8> kChangingProperties = {
    "PlaybackStatus", "Metadata", "Volume",   "CanGoNext",
    "CanGoPrevious",  "CanPlay",  "CanPause", "CanSeek"};

// The methods without arguments, and the controls they stand for.
using event::PlainControlType;
// Raise and Quit take no arguments either but are left out: they act on the application rather
// than on playback, and call handles them once no control was found.
constexpr std::array<std::pair<std::string_view, PlainControlType>, 6> kPlainControls = {{
    {"PlayPause", PlainControlType::Toggle},
    {"Play", PlainControlType::Play},
    {"Pause", PlainControlType::Pause},
    {"Stop", PlainControlType::Stop},
    {"Next", PlainControlType::Next},
    {"Previous", PlainControlType::Previous},
}};

// The return after the switch serves Stopped and any value outside the enumeration, so a client is
// always given one of the three names MPRIS knows.
const char* statusName(PlaybackStatus status) {
  switch (status) {
    case PlaybackStatus::Playing:
      return "Playing";
    case PlaybackStatus::Paused:
      return "Paused";
    case PlaybackStatus::Stopped:
      break;
  }
  return "Stopped";
}

// Builds the whole dictionary anew on each call and returns a floating reference, which the caller
// must sink or pass on. A detail that is unknown or empty is left out rather than sent blank;
// without a track only the track id remains. The track's id must itself be a valid object path.
GVariant* metadata(const std::optional<ReportedTrack>& track, std::optional<double> duration) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&builder, "{sv}", "mpris:trackid",
                        g_variant_new_object_path(track ? track->id.c_str() : kNoTrack));
  if (track) {
    if (duration && *duration > 0) {
      g_variant_builder_add(&builder, "{sv}", "mpris:length",
                            g_variant_new_int64(toMicroseconds(*duration)));
    }
    g_variant_builder_add(&builder, "{sv}", "xesam:title",
                          g_variant_new_string(track->title.c_str()));
    // The conversion gives null for a path that is not absolute; the entry is then left out.
    if (GCharPtr url(g_filename_to_uri(track->path.c_str(), nullptr, nullptr)); url) {
      g_variant_builder_add(&builder, "{sv}", "xesam:url", g_variant_new_string(url.get()));
    }
    if (!track->artist.empty()) {
      // MPRIS defines the artist as a list, so the single name goes out as an array of one. The
      // length is given, so the array needs no closing null.
      const char* artists[] = {track->artist.c_str()};
      g_variant_builder_add(&builder, "{sv}", "xesam:artist", g_variant_new_strv(artists, 1));
    }
    if (!track->album.empty()) {
      g_variant_builder_add(&builder, "{sv}", "xesam:album",
                            g_variant_new_string(track->album.c_str()));
    }
    if (track->trackNumber > 0) {
      g_variant_builder_add(&builder, "{sv}", "xesam:trackNumber",
                            g_variant_new_int32(track->trackNumber));
    }
    // An empty cover path skips the conversion and yields null, the same as a conversion that
    // failed.
    if (GCharPtr art(track->cover.empty()
                         ? nullptr
                         : g_filename_to_uri(track->cover.c_str(), nullptr, nullptr));
        art) {
      g_variant_builder_add(&builder, "{sv}", "mpris:artUrl", g_variant_new_string(art.get()));
    }
  }
  return g_variant_builder_end(&builder);
}

// D-Bus clients speak in whole microseconds, the control events in seconds: 1500000 becomes 1.5.
// The sign is kept, so a backward Seek of -5000000 becomes -5.0.
double seconds(gint64 microseconds) { return static_cast<double>(microseconds) / 1e6; }

// A local file's path from a file URI; none for other schemes and other hosts.
std::optional<std::string> localPath(const char* uri) {
  GCharPtr host;
  char* rawHost = nullptr;
  GCharPtr path(g_filename_from_uri(uri, &rawHost, nullptr));
  host.reset(rawHost);
  if (!path || (host && std::string_view(host.get()) != "localhost")) return std::nullopt;
  return std::string(path.get());
}

}  // namespace

MediaControls::MediaControls(GDBusConnection* bus, const AppConfig& config, Actions actions)
    : bus_(retain(bus)),
      node_(g_dbus_node_info_new_for_xml(kIntrospection, nullptr)),
      identity_(config.productName),
      desktopEntry_(config.identifier),
      actions_(std::move(actions)),
      engineToldAt_(g_get_monotonic_time()) {
  // One table serves both interfaces; onGetProperty tells them apart by the interface name it is
  // given.
  static const GDBusInterfaceVTable vtable = {&MediaControls::onMethodCall,
                                              &MediaControls::onGetProperty,
                                              &MediaControls::onSetProperty,
                                              {}};
  // Both objects are registered before the name is requested, so a client that reacts to the name
  // appearing finds them there. The registrations hold a bare pointer to this object, which is why
  // the destructor must undo them. An id of 0 means the registration failed, and the destructor
  // skips it.
  rootRegistration_ = g_dbus_connection_register_object(
      bus_.get(), kObjectPath, node_->interfaces[0], &vtable, this, nullptr, nullptr);
  playerRegistration_ = g_dbus_connection_register_object(
      bus_.get(), kObjectPath, node_->interfaces[1], &vtable, this, nullptr, nullptr);
  // Another player of ours that already holds the name keeps it; this one waits in line.
  const auto name = "org.mpris.MediaPlayer2." + std::string(config.mediaPlayerName);
  nameOwner_ = g_bus_own_name_on_connection(bus_.get(), name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                            nullptr, nullptr, nullptr, nullptr);
}

// Undoes the constructor in reverse: the name goes first, so clients see the player leave before
// its objects disappear. Removing the idle callback drops the files still waiting, unopened.
MediaControls::~MediaControls() {
  if (openIdle_) g_source_remove(openIdle_);
  if (nameOwner_) g_bus_unown_name(nameOwner_);
  if (playerRegistration_) g_dbus_connection_unregister_object(bus_.get(), playerRegistration_);
  if (rootRegistration_) g_dbus_connection_unregister_object(bus_.get(), rootRegistration_);
}

void MediaControls::showEngine(const EngineState& engine) {
  announce([&] {
    engine_ = engine;
    // Stored together with the state, because Position adds the time passed since this moment to
    // the position the engine reported.
    engineToldAt_ = g_get_monotonic_time();
  });
  // Position changes are not announced as property changes, so clients count on by themselves and
  // must be told of a jump. It is sent after announce, when engine_ already holds the new state,
  // and with no elapsed time added.
  if (engine.seeked) {
    emit(kPlayerInterface, "Seeked", g_variant_new("(x)", positionAfter(engine_, {})));
  }
}

void MediaControls::showPage(NowPlaying page) {
  // announce runs the change exactly once, so the page's state can be moved instead of copied.
  announce([&] { page_ = std::move(page); });
}

// Reads the listed properties, runs the change, reads them again and signals the differences
// together. Comparing results rather than inputs covers values drawn from both states, such as
// PlaybackStatus. When a first track appears, Metadata and the five Can properties in the list
// differ and go out in one signal; a Volume that stayed the same is not mentioned.
template <class Change>
void MediaControls::announce(Change change) {
  std::array<GVariantPtr, kChangingProperties.size()> before;
  for (std::size_t i = 0; i < before.size(); ++i) {
    // Sinking turns the floating value into one held here until the comparison. Each name in the
    // list must be known to playerProperty, because a null value could not be sunk.
    before[i].reset(g_variant_ref_sink(playerProperty(kChangingProperties[i])));
  }
  change();

  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
  bool any = false;
  for (std::size_t i = 0; i < before.size(); ++i) {
    GVariantPtr now(g_variant_ref_sink(playerProperty(kChangingProperties[i])));
    if (g_variant_equal(before[i].get(), now.get())) continue;
    // The name is copied into a string because the builder needs a closing zero, which a string
    // view does not promise.
    g_variant_builder_add(&changed, "{sv}", std::string(kChangingProperties[i]).c_str(), now.get());
    any = true;
  }
  if (any) {
    // Creating the tuple uses up the builder. The null stands for an empty list of invalidated
    // properties, since each changed one is sent with its value.
    emit("org.freedesktop.DBus.Properties", "PropertiesChanged",
         g_variant_new("(sa{sv}as)", kPlayerInterface, &changed, nullptr));
  } else {
    // With nothing to send, the builder was not used up and has to be freed by hand.
    g_variant_builder_clear(&changed);
  }
}

// The null destination broadcasts the signal to whoever listens. Floating parameters are taken
// over by the call, so callers do not release them.
void MediaControls::emit(const char* interface, const char* signal, GVariant* parameters) {
  // Fails only once the connection is closed, when no one is left to hear it.
  g_dbus_connection_emit_signal(bus_.get(), nullptr, kObjectPath, interface, signal, parameters,
                                nullptr);
}

// Returns a new floating value, or null for a name it does not know, which onGetProperty turns
// into a D-Bus error.
GVariant* MediaControls::rootProperty(std::string_view name) const {
  if (name == "CanQuit" || name == "CanRaise") return g_variant_new_boolean(TRUE);
  if (name == "HasTrackList") return g_variant_new_boolean(FALSE);
  if (name == "Identity") return g_variant_new_string(identity_.c_str());
  if (name == "DesktopEntry") return g_variant_new_string(desktopEntry_.c_str());
  if (name == "SupportedUriSchemes") {
    const char* schemes[] = {"file", nullptr};
    return g_variant_new_strv(schemes, -1);
  }
  if (name == "SupportedMimeTypes") {
    GVariantBuilder types;
    g_variant_builder_init(&types, G_VARIANT_TYPE("as"));
    for (auto type : audioMediaTypes) g_variant_builder_add(&types, "s", std::string(type).c_str());
    return g_variant_builder_end(&types);
  }
  return nullptr;
}

GVariant* MediaControls::playerProperty(std::string_view name) const {
  // Every control needs a current track; without one, play opens the file dialog in the window.
  const bool hasTrack = page_.track.has_value();
  if (name == "PlaybackStatus") return g_variant_new_string(statusName(statusOf(page_, engine_)));
  // The track comes from the page and its length from the engine, so a change in either one can
  // alter the metadata.
  if (name == "Metadata") return metadata(page_.track, engine_.duration);
  if (name == "Volume") return g_variant_new_double(page_.volume);
  if (name == "Position") {
    if (!hasTrack) return g_variant_new_int64(0);
    // The monotonic clock already counts in microseconds, and a change to the system's date does
    // not make the position jump.
    const std::chrono::microseconds elapsed(g_get_monotonic_time() - engineToldAt_);
    return g_variant_new_int64(positionAfter(engine_, elapsed));
  }
  if (name == "Rate" || name == "MinimumRate" || name == "MaximumRate") {
    // Equal minimum and maximum rates tell clients that the speed cannot be changed.
    return g_variant_new_double(1.0);
  }
  if (name == "CanGoNext" || name == "CanGoPrevious" || name == "CanPlay" || name == "CanPause" ||
      name == "CanSeek") {
    return g_variant_new_boolean(hasTrack);
  }
  if (name == "CanControl") return g_variant_new_boolean(TRUE);
  return nullptr;
}

// Turns a method call into at most one control event. Each path answers the invocation exactly
// once: a refused address with an error, OpenUri inside open, and the rest just before acting.
void MediaControls::call(std::string_view method, GVariant* parameters,
                         GDBusMethodInvocation* invocation) {
  std::optional<event::MediaControl> control;
  for (const auto& [name, type] : kPlainControls) {
    if (method == name) control = event::MediaControl{event::PlainControl{type}};
  }
  if (method == "Seek") {
    gint64 offset = 0;
    g_variant_get(parameters, "(x)", &offset);
    // Seek is relative to the current position, whereas SetPosition below is absolute and passes
    // on which track the client meant, since the track may have changed in the meantime.
    control = event::MediaControl{event::SkipControl{seconds(offset)}};
  } else if (method == "SetPosition") {
    const char* track = nullptr;
    gint64 position = 0;
    g_variant_get(parameters, "(&ox)", &track, &position);
    control = event::MediaControl{event::SeekControl{track, seconds(position)}};
  } else if (method == "OpenUri") {
    const char* uri = nullptr;
    g_variant_get(parameters, "(&s)", &uri);
    const auto path = localPath(uri);
    if (!path) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "only local file URIs can be opened: %s", uri);
      return;
    }
    // Returns here because open sends the answer itself; going on would answer the same call
    // twice.
    return open(*path, invocation);
  }
  // Answered before acting: a quit ends the connection's main loop.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (control) {
    actions_.control(std::move(*control));
  } else if (method == "Raise") {
    actions_.raise();
  } else if (method == "Quit") {
    actions_.quit();
  }
}

// Queues a path for the next idle callback. A success reply therefore means that the file was
// accepted, not that it has been opened. With 255 paths waiting one more is taken; with 256 the
// call is refused and the queue stays as it is.
void MediaControls::open(std::string path, GDBusMethodInvocation* invocation) {
  if (opening_.size() >= kMaxWaitingOpens) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_LIMITS_EXCEEDED,
                                          "%zu files are waiting to open already", opening_.size());
    return;
  }
  opening_.push_back(std::move(path));
  // Below the priority of the bus's own dispatch, so every call already queued joins this open.
  if (!openIdle_) {
    openIdle_ = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, &MediaControls::onOpenIdle, this, nullptr);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

gboolean MediaControls::onOpenIdle(gpointer data) {
  auto& self = *static_cast<MediaControls*>(data);
  // Cleared first, so that a later open can schedule a new callback and the destructor does not
  // remove one that has ended.
  self.openIdle_ = 0;
  // The queue is emptied before the event is delivered, so a file arriving meanwhile starts a new
  // batch. Three OpenUri calls made in a row reach the action as one event with three paths, in
  // order of arrival.
  self.actions_.control(event::MediaControl{event::OpenControl{std::exchange(self.opening_, {})}});
  return G_SOURCE_REMOVE;
}

void MediaControls::onMethodCall(GDBusConnection*, const char*, const char*, const char*,
                                 const char* method, GVariant* parameters,
                                 GDBusMethodInvocation* invocation, gpointer self) {
  // GDBus has checked the method and its arguments against the interface already.
  static_cast<MediaControls*>(self)->call(method, parameters, invocation);
}

GVariant* MediaControls::onGetProperty(GDBusConnection*, const char*, const char*,
                                       const char* interface, const char* property, GError** error,
                                       gpointer data) {
  const auto& self = *static_cast<MediaControls*>(data);
  GVariant* value = std::string_view(interface) == kRootInterface ? self.rootProperty(property)
                                                                  : self.playerProperty(property);
  // GDBus expects an error to be set whenever a getter returns null.
  if (!value) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  }
  return value;
}

gboolean MediaControls::onSetProperty(GDBusConnection*, const char*, const char*, const char*,
                                      const char*, GVariant* value, GError**, gpointer data) {
  // Volume is the one writable property: the page owns it as a preference and reports it.
  auto& self = *static_cast<MediaControls*>(data);
  // Only passes the wish on. The stored volume changes when showPage brings the page's new value,
  // and announce then tells clients; TRUE means accepted, not yet applied. GDBus has matched the
  // value to the declared type, so it can be read as a double directly.
  self.actions_.control(event::MediaControl{event::VolumeControl{g_variant_get_double(value)}});
  return TRUE;
}

}  // namespace quorl::gtk
