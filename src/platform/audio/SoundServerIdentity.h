#pragma once

#include <pulse/proplist.h>

namespace corvatune {

/// How the program and its music stream are named to the sound server: the desktop's volume
/// mixer shows the program's name and icon, and sorts the stream as music.
inline constexpr const char* kSoundServerClientName = "Corvatune";
inline constexpr const char* kSoundServerStreamName = "Live Mix";

/// application.name, .icon_name and .id. The caller frees it. Any thread.
pa_proplist* makeClientIdentity();
/// media.role "music" and media.name. The caller frees it. Any thread.
pa_proplist* makeStreamIdentity();

}  // namespace corvatune
