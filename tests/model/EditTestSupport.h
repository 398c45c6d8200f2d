#pragma once

#include "library/core/XmlParser.h"
#include "model/Edit.h"

#include <gtest/gtest.h>

#include <memory>

namespace edittest
{
/** An edit without a project item, restored from EDIT text (empty text gives
    the eight tracks of a new edit). */
inline std::unique_ptr<Edit> makeEdit(const char* editText = "<EDIT/>")
{
    auto edit = std::make_unique<Edit>(MediaObjectPtr());
    VOKA::XmlParser parser { VOKA::String(editText) };
    std::unique_ptr<VOKA::XmlElement> e(parser.getDocumentElement());
    EXPECT_NE(e, nullptr);
    if (e != nullptr)
        edit->restoreFromXml(*e);
    return edit;
}

inline std::unique_ptr<VOKA::XmlElement> parse(const char* text)
{
    VOKA::XmlParser parser { VOKA::String(text) };
    return std::unique_ptr<VOKA::XmlElement>(parser.getDocumentElement());
}

inline VOKA::String toText(const VOKA::XmlElement& e) { return e.toDocumentText(VOKA::String(), true, false, "UTF-8"); }

/** A clip of the type on the track, made as the file reader makes it. */
inline Clip* addClip(Track& track, double start, double length, const char* type = "wave", double offset = 0.0)
{
    VOKA::XmlElement e("CLIP");
    e.setAttribute("type", type);
    e.setAttribute("start", start);
    e.setAttribute("length", length);
    e.setAttribute("offset", offset);
    auto clip = Clip::createFromXml(e, nullptr, track.getMediaId().getProjectId());
    track.addClip(clip.get());
    return clip.get();
}
} // namespace edittest
