#pragma once

#include <QString>

namespace corvatune {

/// Whether the players draw their moving layers on the GPU this run, and the way back to software
/// drawing when the GPU layer fails. Main thread only.
namespace PlayerRenderer {
bool gpuWanted();
void fellBack(const QString& reason);
}  // namespace PlayerRenderer

}  // namespace corvatune
