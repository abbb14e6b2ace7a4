#pragma once

namespace corvatune {

/// The two shapes of the player window: the full player and the mini player.
enum class PlayerMode { full, mini };

}  // namespace corvatune
