#include "ui/edit/NewFilterGenerator.h"

#include "filters/FilterManager.h"

NewFilterGenerator::NewFilterGenerator(const VOKA::String& text) : VOKA::Component("new filter.."), tipText(text) {}

NewFilterGenerator::~NewFilterGenerator() = default;

AudioFilterPtr NewFilterGenerator::createNewFilter(Edit* edit)
{
    auto* manager = FilterManager::getInstance();
    return manager != nullptr ? manager->chooseFilterType(edit) : nullptr;
}
