/*
 * Builds the property lists that describe the client and its stream to the sound server; each call
 * allocates a new list.
 */
#include "platform/audio/SoundServerIdentity.h"

#include "platform/ApplicationId.h"

namespace corvatune {

pa_proplist* makeClientIdentity() {
    pa_proplist* list = pa_proplist_new();
    pa_proplist_sets(list, PA_PROP_APPLICATION_NAME, kSoundServerClientName);
    pa_proplist_sets(list, PA_PROP_APPLICATION_ICON_NAME, kApplicationId);
    pa_proplist_sets(list, PA_PROP_APPLICATION_ID, kApplicationId);
    return list;
}

pa_proplist* makeStreamIdentity() {
    pa_proplist* list = pa_proplist_new();
    pa_proplist_sets(list, PA_PROP_MEDIA_ROLE, "music");
    pa_proplist_sets(list, PA_PROP_MEDIA_NAME, kSoundServerStreamName);
    // The stream carries the icon itself as well, with the same id the client's list uses.
    pa_proplist_sets(list, PA_PROP_APPLICATION_ICON_NAME, kApplicationId);
    return list;
}

}  // namespace corvatune
