#include "ui/edit/TrackComponentHolder.h"

#include "model/Edit.h"

#include <algorithm>

TrackComponentHolder::TrackComponentHolder(Edit& e) : VOKA::Component("tracks"), edit(e) {}

TrackComponentHolder::~TrackComponentHolder() = default;

float TrackComponentHolder::timeToX(double editTime) const { return edit.timeToX(editTime, std::max(1, getWidth())); }

int TrackComponentHolder::getTrackY(int trackIndex) const { return std::max(0, trackIndex) * trackHeight; }

void TrackComponentHolder::setTrackHeight(int newHeight) { trackHeight = std::max(1, newHeight); }
