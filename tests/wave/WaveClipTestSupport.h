// Shared by the wave clip tests: an edit with tracks, clips read from CLIP
// text, and source items whose files hold the cache tests' sample pattern.
#pragma once

#include "library/core/UndoManager.h"
#include "model/Track.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/TestProjects.h"
#include "tests/wave/CacheTestHelpers.h"
#include "ui/MainWindow.h"
#include "wave/WaveAudioClip.h"

#include <memory>
#include <string>

namespace wavetests
{

class WaveClipTest : public CacheTest
{
protected:
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<Edit> edit;
    Track* track = nullptr;
    ProjectPtr project;
    int nextItemId = 1;

    void SetUp() override
    {
        CacheTest::SetUp();
        window = std::make_unique<MainWindow>();
        edit = edittest::makeEdit();
        track = edit->getTrack(0);
        window->setCurrentEdit(edit.get());
        project = testsupport::makeTestProject(0x77, "clips");
    }

    void TearDown() override
    {
        window->deselectAll();
        window->setCurrentEdit(nullptr);
        edit.reset();
        window.reset();
        project = nullptr;
        CacheTest::TearDown();
    }

    VOKA::UndoManager& um() { return edit->getUndoManager(); }

    /** A 16-bit file of the pattern at 44.1 kHz, as an item of the project;
        answers the item's id as the "source" attribute's text. */
    VOKA::String addSource(const std::string& name, int numChannels, int numFrames)
    {
        const VOKA::File f = writePattern(name, numChannels, numFrames);
        auto item = testsupport::addTestItem(*project, nextItemId++, "wave", name.c_str(), f.fullPath);
        return item->getMediaId().toString();
    }

    /** A wave clip restored from CLIP text onto the track (or another one). */
    WaveAudioClip* load(const VOKA::String& clipText, Track* onTrack = nullptr)
    {
        Track& t = onTrack != nullptr ? *onTrack : *track;
        VOKA::XmlParser parser { clipText };
        std::unique_ptr<VOKA::XmlElement> e(parser.getDocumentElement());
        EXPECT_NE(e, nullptr);
        if (e == nullptr)
            return nullptr;
        auto clip = Clip::createFromXml(*e, &t, 1);
        if (clip == nullptr)
            return nullptr;
        t.addClip(clip.get());
        return dynamic_cast<WaveAudioClip*>(clip.get());
    }

    /** A wave clip over the source with the given placement. */
    WaveAudioClip* addOver(const VOKA::String& source, double start, double length, double offset = 0.0,
                           const char* extra = "")
    {
        return load("<CLIP type=\"wave\" source=\"" + source + "\" start=\"" + VOKA::String(start, 6) + "\" length=\""
                    + VOKA::String(length, 6) + "\" offset=\"" + VOKA::String(offset, 6) + "\" " + extra + "/>");
    }
};

} // namespace wavetests
