#pragma once

#include "filters/FilterSelectableClass.h"

/** The panel of ReWire filters: the device, its two channels, the MIDI bus
    and channel, and a button that opens the device's own interface. */
class ReWireClass : public AudioFilterBaseSelectableClass
{
public:
    static ReWireClass* getInstance();
    ~ReWireClass() override;

    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;

private:
    ReWireClass() : AudioFilterBaseSelectableClass("ReWire Filter") {}
};
