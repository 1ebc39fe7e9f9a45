/*
 * Shows the player on the user's session bus through sd-bus as an MPRIS media player. Connect
 * registers the root and player interfaces at one object path, both with the same Bus as userdata,
 * so every property getter reads the state last given to Update. Every method callback either
 * queues an action or replies with nothing. Process lets sd-bus answer waiting calls and hands
 * over the queued actions. Update stores a new state and sends PropertiesChanged only for the
 * groups of properties that differ.
 */
#include "host/mpris/mpris_service.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <string>

namespace host {

namespace {

constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kBusName = "org.mpris.MediaPlayer2.harpsbells";

}  // namespace

// Userdata of every callback: the connection, both registration slots, the state last given to
// Update, and the actions asked since the last Process.
struct MprisService::Bus {
  sd_bus* bus = nullptr;
  sd_bus_slot* root_slot = nullptr;
  sd_bus_slot* player_slot = nullptr;
  MprisState state;
  std::vector<PlayerAction> asked;

  // sd-bus unref functions accept null, so a Bus that Connect gave up on halfway is released the
  // same way; the slots go before the connection they belong to.
  ~Bus() {
    sd_bus_slot_unref(player_slot);
    sd_bus_slot_unref(root_slot);
    sd_bus_flush_close_unref(bus);
  }

  // Track 42 gives "/org/harpsbells/track/42", so the track id changes whenever the counter does.
  std::string TrackPath() const { return "/org/harpsbells/track/" + std::to_string(state.track); }
  // When not playing, the status is "Stopped" whatever `paused` holds.
  const char* PlaybackStatus() const {
    if (!state.playing) return "Stopped";
    return state.paused ? "Paused" : "Playing";
  }
};

namespace {

// The pointer Connect registered with both vtables.
MprisService::Bus& BusOf(void* userdata) {
  return *static_cast<MprisService::Bus*>(userdata);
}

// A method that only asks the player for an action.
template <PlayerAction kAction>
int AskFor(sd_bus_message* message, void* userdata, sd_bus_error*) {
  // Only queued here: the player acts on it after Process returns, so the caller has its reply
  // before anything happens.
  BusOf(userdata).asked.push_back(kAction);
  return sd_bus_reply_method_return(message, "");
}

// Replies with success and does nothing; serves Raise, Seek, SetPosition and OpenUri.
int Ignore(sd_bus_message* message, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(message, "");
}

int True(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
         sd_bus_error*) {
  return sd_bus_message_append(reply, "b", 1);
}

int False(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
          sd_bus_error*) {
  return sd_bus_message_append(reply, "b", 0);
}

int Identity(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
             sd_bus_error*) {
  return sd_bus_message_append(reply, "s", "Harps & Bells");
}

int NoStrings(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
              sd_bus_error*) {
  // An "as" with a count of 0 is an empty string array.
  return sd_bus_message_append(reply, "as", 0);
}

int One(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
        sd_bus_error*) {
  // Rate, its bounds and Volume are all fixed at 1.0.
  return sd_bus_message_append(reply, "d", 1.0);
}

int Status(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
           sd_bus_error*) {
  return sd_bus_message_append(reply, "s", BusOf(userdata).PlaybackStatus());
}

int Position(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
             sd_bus_error*) {
  // Position is registered without change signals, so clients read it when they need it.
  return sd_bus_message_append(reply, "x", BusOf(userdata).state.position_us);
}

int CanGoNext(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
              sd_bus_error*) {
  return sd_bus_message_append(reply, "b", BusOf(userdata).state.can_go_next ? 1 : 0);
}

int CanGoPrevious(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                  void* userdata, sd_bus_error*) {
  return sd_bus_message_append(reply, "b", BusOf(userdata).state.can_go_previous ? 1 : 0);
}

int Metadata(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
             sd_bus_error*) {
  const MprisService::Bus& bus = BusOf(userdata);
  const std::string track = bus.TrackPath();
  // Titles are the module's bytes: only printable ASCII goes out, as D-Bus strings are UTF-8.
  std::string title;
  // A byte outside 0x20..0x7E, such as a tab or any byte with the high bit set (negative when char
  // is signed), becomes '?'.
  for (const char c : bus.state.title)
    title += c >= 0x20 && c <= 0x7E ? c : '?';
  // Three dictionary entries, each a key, a variant signature and its value.
  return sd_bus_message_append(reply, "a{sv}", 3, "mpris:trackid", "o", track.c_str(),
                               "mpris:length", "x", bus.state.length_us, "xesam:title", "s",
                               title.c_str());
}

// Root interface: Quit queues an action, Raise is answered and ignored, and every property is
// constant.
const sd_bus_vtable kRootVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Raise", "", "", Ignore, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Quit", "", "", AskFor<PlayerAction::kQuit>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("CanQuit", "b", True, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanRaise", "b", False, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("HasTrackList", "b", False, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Identity", "s", Identity, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedUriSchemes", "as", NoStrings, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedMimeTypes", "as", NoStrings, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END};

// Seeking by the desktop is not offered (CanSeek is false): the player seeks in 10 s steps.
const sd_bus_vtable kPlayerVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Next", "", "", AskFor<PlayerAction::kNextSong>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Previous", "", "", AskFor<PlayerAction::kPreviousSong>,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Pause", "", "", AskFor<PlayerAction::kPause>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("PlayPause", "", "", AskFor<PlayerAction::kPauseOrResume>,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    // Stop holds the song where it is, as a pause does.
    SD_BUS_METHOD("Stop", "", "", AskFor<PlayerAction::kPause>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Play", "", "", AskFor<PlayerAction::kResume>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Seek", "x", "", Ignore, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SetPosition", "ox", "", Ignore, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("OpenUri", "s", "", Ignore, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("Seeked", "x", 0),
    SD_BUS_PROPERTY("PlaybackStatus", "s", Status, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("Rate", "d", One, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("MinimumRate", "d", One, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("MaximumRate", "d", One, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Volume", "d", One, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Metadata", "a{sv}", Metadata, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("Position", "x", Position, 0, 0),
    SD_BUS_PROPERTY("CanGoNext", "b", CanGoNext, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("CanGoPrevious", "b", CanGoPrevious, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("CanPlay", "b", True, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanPause", "b", True, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanSeek", "b", False, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanControl", "b", True, 0, SD_BUS_VTABLE_PROPERTY_CONST), SD_BUS_VTABLE_END};

}  // namespace

// Every failure returns nothing; the Bus then closes whatever was already opened.
std::unique_ptr<MprisService> MprisService::Connect() {
  auto bus = std::make_unique<Bus>();
  if (sd_bus_open_user(&bus->bus) < 0) return nullptr;
  // The Bus lives on the heap and only its pointer moves into MprisService, so the userdata
  // address stays valid.
  if (sd_bus_add_object_vtable(bus->bus, &bus->root_slot, kObjectPath, kRootInterface, kRootVtable,
                               bus.get()) < 0 ||
      sd_bus_add_object_vtable(bus->bus, &bus->player_slot, kObjectPath, kPlayerInterface,
                               kPlayerVtable, bus.get()) < 0) {
    return nullptr;
  }
  // A second player at once takes a name of its own, as MPRIS has it.
  if (sd_bus_request_name(bus->bus, kBusName, 0) < 0) {
    // With process id 1234 the fallback name is kBusName followed by ".instance1234".
    const std::string instance = std::string(kBusName) + ".instance" + std::to_string(getpid());
    if (sd_bus_request_name(bus->bus, instance.c_str(), 0) < 0) return nullptr;
  }
  // The constructor is private, so make_unique cannot reach it.
  return std::unique_ptr<MprisService>(new MprisService(std::move(bus)));
}

MprisService::MprisService(std::unique_ptr<Bus> bus) : bus_(std::move(bus)) {}

MprisService::~MprisService() = default;

std::vector<PlayerAction> MprisService::Process() {
  // A bus that fails from here on is left alone; the player plays on.
  for (int handled = 0; handled < 64 && sd_bus_process(bus_->bus, nullptr) > 0; ++handled) {
  }
  std::vector<PlayerAction> asked;
  // The swap leaves the queue empty for the next round.
  asked.swap(bus_->asked);
  return asked;
}

void MprisService::Update(const MprisState& state) {
  // The old state is copied before the overwrite, because the three comparisons below need it.
  const MprisState before = bus_->state;
  bus_->state = state;
  const bool status_changed = before.playing != state.playing || before.paused != state.paused;
  // The file and the position are not compared, so changing only those emits nothing.
  const bool track_changed = before.track != state.track || before.title != state.title ||
                             before.length_us != state.length_us;
  const bool moves_changed =
      before.can_go_next != state.can_go_next || before.can_go_previous != state.can_go_previous;
  // Each emit takes a null-terminated list of property names.
  if (status_changed)
    sd_bus_emit_properties_changed(bus_->bus, kObjectPath, kPlayerInterface, "PlaybackStatus",
                                   nullptr);
  if (track_changed)
    sd_bus_emit_properties_changed(bus_->bus, kObjectPath, kPlayerInterface, "Metadata", nullptr);
  if (moves_changed)
    sd_bus_emit_properties_changed(bus_->bus, kObjectPath, kPlayerInterface, "CanGoNext",
                                   "CanGoPrevious", nullptr);
  // Flushing only after an emit sends the signals now, without waiting for the next Process.
  if (status_changed || track_changed || moves_changed) sd_bus_flush(bus_->bus);
}

}  // namespace host
