#include "filters/FilterManager.h"

#include "filters/LevelMeterFilter.h"
#include "filters/ResonantFilter.h"
#include "filters/VolumeAndPanFilter.h"
#include "model/AudioElement.h"

using namespace VOKA;

//==============================================================================
AudioFilterPtr FilterManager::createFilterFromXml(const XmlElement& e)
{
    if (!e.getTagName().equalsIgnoreCase("FILTER"))
        return AudioFilterPtr();

    const String type = e.getAttribute("type");
    // an id that a track, clip or edit carries cannot be the filter's too;
    // one shared with another live filter is kept (copies, undo)
    const int id = e.getAttributeInt("id", 0);
    const bool idTaken = id > 0 && AudioElement::findWithId(MediaId(id, 0)) != nullptr;

    AudioFilterPtr f;
    if (type.equalsIgnoreCase("volume"))
        f = new VolumeAndPanFilter(false);
    else if (type.equalsIgnoreCase("level"))
        f = new LevelMeterFilter();

    if (f == nullptr)
    {
        // the kept-state kinds take their element, id and all, when made
        f = type.equalsIgnoreCase("resonant") ? new ResonantFilter(e) : new AudioFilter(e);
        if (idTaken)
            f->giveNewId();
        return f;
    }

    f->restoreParameters(&e, !idTaken);
    f->cancelDeferredUpdate();
    return f;
}

AudioFilterPtr FilterManager::createNewFilter(const String& type)
{
    XmlElement e("FILTER");
    e.setAttribute("type", type);
    e.setAttribute("id", AudioFilter::createNewFilterId());
    return createFilterFromXml(e);
}
