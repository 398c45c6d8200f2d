// Fuzzes what a control surface and its driver hand the host: the bytes go
// through the protocol translator's decoder with every running status and
// into each builder's arguments, then become a surface's description and a
// run of its requests (opcode, type, arguments, MIDI bytes) carried out by a
// controller over a small edit on the edit screen. Nothing may crash or hang,
// and no builder may write past the longest message.
#include "external/ExternalController.h"
#include "external/ExternalControllerManager.h"
#include "external/KorrinTranslator.h"
#include "fuzz/FuzzHome.h"
#include "library/core/MessageManager.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "model/Edit.h"
#include "model/SelectableUpdateTimer.h"
#include "playback/RWFFButtonRepeater.h"
#include "ui/MainWindow.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;
using fuzzsupport::check;

namespace
{
void setUpOnce()
{
    static const bool done = [] {
        fuzzsupport::useScratchHome("surface-protocol");
        MessageManager::getInstance();
        if (SelectableUpdateTimer::getInstance() == nullptr)
            new SelectableUpdateTimer();
        return true;
    }();
    (void) done;
}

/** Reads the bytes in order; past the end everything reads as zero. */
struct Reader
{
    const uint8_t* data;
    size_t size, pos = 0;

    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    int32_t int32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | byte();
        return (int32_t) v;
    }
    /** Small values mostly, any 32-bit value now and then. */
    int small()
    {
        const uint8_t b = byte();
        return b == 0xFF ? int32() : (int) (int8_t) b;
    }
    float real()
    {
        const uint8_t kind = byte();
        if (kind < 0xF0)
            return (float) kind / 100.0f - 1.0f;
        const uint32_t bits = (uint32_t) int32();
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        return f; // NaN, infinities, denormals and all
    }
    size_t remaining() const { return size - pos; }
};

/** The builders write into a guarded buffer: the bytes after the longest
    message must be left alone. */
void buildAll(const KorrinTranslator& t, Reader& r)
{
    constexpr int guard = 64;
    uint8_t out[KorrinTranslator::maxMessageBytes + guard];
    std::memset(out, 0xAA, sizeof(out));
    int n = 0;
    std::string text;
    const size_t textLength = r.byte() % 80;
    for (size_t i = 0; i < textLength; ++i)
        text += (char) r.byte();

    auto checkFrame = [&](bool ok) {
        if (!ok)
            return;
        check(n > 0 && n <= KorrinTranslator::maxMessageBytes);
        for (int i = 1; i < n - 1 && out[0] == 0xF0; ++i)
            check(out[i] < 0x80); // inside a frame no byte may look like a status
    };

    checkFrame(t.buildButtonLed(out, &n, r.small(), r.small()));
    checkFrame(t.buildEncoderRing(out, &n, r.small(), r.small(), (r.byte() & 1) != 0, r.small()));
    checkFrame(t.buildMeterLevel(out, &n, r.small(), r.small()));
    checkFrame(t.buildLcdText(out, &n, r.small(), r.small(), r.small(), text.c_str()));
    checkFrame(t.buildLcdClear(out, &n, r.small(), r.small()));
    checkFrame(t.buildCommand0B(out, &n, r.small()));
    checkFrame(t.buildCommand20(out, &n, r.small(), (r.byte() & 1) != 0, (r.byte() & 1) != 0));
    checkFrame(t.buildCommand21(out, &n, r.small()));
    for (int i = 0; i < guard; ++i)
        check(out[KorrinTranslator::maxMessageBytes + i] == 0xAA);
}

void decodeAll(const KorrinTranslator& t, const uint8_t* data, size_t size)
{
    const int n = (int) std::min<size_t>(size, 64);
    std::vector<uint8_t> copy(data, data + n); // exactly the bytes given, so overreads show
    for (int status = 0; status <= 0xFF; status += (status == 0 ? 0x80 : 1))
    {
        KorrinEvent e;
        if (t.decode(e, copy.empty() ? nullptr : copy.data(), n, (int8_t) status))
        {
            check(e.type >= 1 && e.type <= 6);
            check(e.type > 2 || (e.value >= -15 && e.value <= 127));
            check(e.type <= 2 || (e.index >= 0 && e.index <= 16));
        }
    }
}

/** A surface whose description comes from the bytes and which, once
    initialised, answers nothing. */
class FuzzSurface : public BrevaluneControlSurface
{
public:
    SurfaceDescription description;
    void getDescription(SurfaceDescription& d) override { d = description; }
    void initialise() override {}
    void shutDown() override {}
    void acceptMidiMessage(const uint8_t*, int) override {}
    void moveFader(int, float) override {}
    void moveMasterLevelFaders(float, float) override {}
    void movePanPot(int, float) override {}
    void soloChanged(int, bool) override {}
    void muteChanged(int, bool) override {}
    void playStateChanged(bool) override {}
    void recordStateChanged(bool) override {}
    void automationReadModeChanged(bool) override {}
    void automationWriteModeChanged(bool) override {}
    void trackNamesChanged(int, char** names) override
    {
        // a driver reads every name it was given
        for (int i = 0; i < numChannelsSeen; ++i)
            check(names[i] != nullptr && std::strlen(names[i]) <= 255);
    }
    void trackLevelChanged(int, float) override {}
    void extraValuesChanged(float, float) override {}
    void timecodeChanged(int, int, int, int, bool) override {}
    void clickChanged(bool) override {}
    void snapChanged(bool) override {}
    void loopChanged(bool) override {}
    int numChannelsSeen = 1;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();
    static MainWindow* window = new MainWindow();
    const KorrinTranslator translator;

    decodeAll(translator, data, size);
    Reader r { data, size };
    buildAll(translator, r);

    auto edit = std::make_unique<Edit>(MediaObjectPtr());
    {
        XmlParser parser { String("<EDIT><TRACK name=\"Track 1\"/><TRACK name=\"Bass Guitar\"/><TRACK/></EDIT>") };
        std::unique_ptr<XmlElement> e(parser.getDocumentElement());
        edit->restoreFromXml(*e);
    }
    window->setCurrentEdit(edit.get());
    window->setEditScreenShowing(true);

    FuzzSurface surface;
    std::memset(&surface.description, 0, sizeof(surface.description));
    for (size_t i = 0; i < sizeof(surface.description.name); ++i)
        surface.description.name[i] = (char) (r.byte() | 0x20);
    surface.description.wantsMidiOutput = r.small();
    surface.description.numChannels = r.small();
    surface.description.maxNameLength = r.small();
    surface.description.numParameterSlots = r.small();
    surface.numChannelsSeen = std::max(1, std::min(128, (int) surface.description.numChannels));

    {
        ExternalController controller(&surface);
        check(controller.getNumChannels() >= 1 && controller.getNumChannels() <= 128);

        const int numRequests = r.byte() % 48;
        for (int i = 0; i < numRequests && r.remaining() > 0; ++i)
        {
            const int opcode = r.byte() % 40;
            // the commands of the command table belong to other parts of the program
            if (opcode >= 7 && opcode <= 33 && opcode != 9 && opcode != 14 && opcode != 15 && opcode != 16
                && opcode != 17 && opcode != 18 && opcode != 19)
                continue;
            const int type = (r.byte() & 7) == 0 ? 2 : 1;
            int arg1 = r.small();
            const float value1 = r.real();
            std::vector<uint8_t> bytes;
            if (opcode == 1 && arg1 > 0 && arg1 <= ExternalController::maxMidiRequestBytes)
            {
                // a driver's count is believed, so the bytes must be there
                const size_t n = std::min<size_t>((size_t) arg1, r.remaining());
                bytes.assign(r.data + r.pos, r.data + r.pos + n);
                r.pos += n;
                arg1 = (int) n;
            }
            controller.handleSurfaceMessage(type, opcode, arg1, 0, 0, value1, 0.0f,
                                            bytes.empty() ? nullptr : bytes.data());
            if (opcode == 16)
                check(controller.getChannelStart() >= 0 && controller.getChannelStart() <= 127);
        }
        controller.refresh();
        RWFFButtonRepeater::setRewindButtonDown(false);
        RWFFButtonRepeater::setFastForwardButtonDown(false);
    }

    window->setEditScreenShowing(false);
    window->setCurrentEdit(nullptr);
    return 0;
}
