#include "ui/edit/StripComponent.h"

StripComponent::StripComponent(Clip& c) : clip(&c), trackIndex(c.getTrackIndex())
{
    clipStartTime = c.getStart();
    setVisible(true);
}

StripComponent::~StripComponent() { deleteAllChildren(); }

namespace
{
/** A strip that has not been laid out yet has no width: one pixel stands in,
    so the mappings stay finite. */
double widthOf(const VOKA::Component& c) { return c.getWidth() > 0 ? (double) c.getWidth() : 1.0; }
} // namespace

double StripComponent::xToTime(int x) const { return visibleStart + x * (visibleEnd - visibleStart) / widthOf(*this); }

int StripComponent::timeToX(double t) const
{
    return (int) ((t - visibleStart) * widthOf(*this) / (visibleEnd - visibleStart));
}

double StripComponent::xToDuration(int dx) const { return dx * (visibleEnd - visibleStart) / widthOf(*this); }

double StripComponent::xToTimeInClip(int x) const
{
    return (visibleStart - clipStartTime) + x * (visibleEnd - visibleStart) / widthOf(*this);
}

int StripComponent::timeInClipToX(double t) const
{
    return (int) ((t - (visibleStart - clipStartTime)) * widthOf(*this) / (visibleEnd - visibleStart));
}
