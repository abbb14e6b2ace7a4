#include "sensing/IdleDetector.h"

namespace corvatune {

bool IdleDetector::update(double load, double busiestCore, double now) {
    if (load > kBusyLoad || busiestCore > kBusyCore) {
        isIdle = false;
        calmSince.reset();
    } else if (load < kCalmLoad) {
        if (!calmSince) {
            calmSince = now;
        } else if (now - *calmSince >= kCalmSeconds) {
            isIdle = true;
        }
    } else if (!isIdle) {
        calmSince.reset();  // the band between the thresholds breaks a calm that is not yet idle
    }
    return isIdle;
}

}  // namespace corvatune
