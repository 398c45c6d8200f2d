// Groove files come from other people: the bytes become a ".bvxgroove" file,
// imported through the groove editor into the template manager. Every
// template must then show in the editor and groove a few times, with its
// counts and shifts inside the setters' limits and the times it gives finite.
#include "fuzz/FuzzHome.h"
#include "library/core/File.h"
#include "library/core/MessageManager.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/KeyPress.h"
#include "model/Edit.h"
#include "model/GrooveTemplateManager.h"
#include "model/SelectableUpdateTimer.h"
#include "platform/filechooser/FileChooserService.h"
#include "ui/GrooveTemplateEditor.h"

#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

using namespace VOKA;
using fuzzsupport::check;

namespace
{
const bool headlessChosen = [] { return ::setenv("BREVALUNE_PLATFORM", "headless", 1) == 0; }();

std::shared_ptr<filechooser::ScriptedFileChooser> chooser;
Edit* edit = nullptr;
// One editor for the whole run: making its window for every input cost more
// than the import itself. Never deleted, as the other objects made once.
GrooveTemplateEditor* editor = nullptr;

void setUpOnce()
{
    static const bool done = [] {
        fuzzsupport::useScratchHome("groove-file");
        MessageManager::getInstance();
        if (SelectableUpdateTimer::getInstance() == nullptr)
            new SelectableUpdateTimer();
        // 120 bpm in 4/4, with a second tempo so the grooving crosses a change
        edit = new Edit(MediaObjectPtr());
        XmlParser parser(String("<EDIT><TEMPOSEQUENCE><TEMPO bpm=\"120\" numerator=\"7\" denominator=\"8\"/>"
                                "<TEMPO startBeat=\"16\" bpm=\"93\"/></TEMPOSEQUENCE></EDIT>"));
        std::unique_ptr<XmlElement> e(parser.getDocumentElement());
        if (e != nullptr)
            edit->restoreFromXml(*e);
        editor = new GrooveTemplateEditor();
        editor->setBounds(0, 0, 650, 450);
        editor->createPropertyPanel();
        return true;
    }();
    (void) done;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!headlessChosen || size > (1u << 20))
        return 0;
    setUpOnce();

    const File file(File(std::getenv("HOME")).getChildFile("input.bvxgroove"));
    {
        std::FILE* f = std::fopen(file.fullPath.toCString(), "wb");
        check(f != nullptr);
        if (size > 0)
            check(std::fwrite(data, 1, size, f) == size);
        std::fclose(f);
    }

    auto* manager = GrooveTemplateManager::getInstance();
    check(manager != nullptr);
    const int before = manager->getNumTemplates();

    {
        // A chooser of its own for each input: one kept for the run would
        // remember every request, and memory that grows with every input
        // makes libFuzzer stop for a whole leak scan after each.
        chooser = std::make_shared<filechooser::ScriptedFileChooser>();
        filechooser::setBackend(chooser);
        chooser->queuePath(file.fullPath.toCString());
        // an unreadable file is answered with a message box
        AlertWindow::queueScriptedKey(KeyPress::returnKey);
        editor->setPropertyValue("import template...", "import template...");
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();

        const int added = manager->getNumTemplates() - before;
        check(added >= 0 && added <= GrooveTemplateEditor::maxTemplatesPerFile);

        for (int i = before; i < manager->getNumTemplates(); ++i)
        {
            const GrooveTemplate& t = *manager->getTemplate(i);
            check(t.getNumberOfNotes() >= GrooveTemplate::minNotes && t.getNumberOfNotes() <= GrooveTemplate::maxNotes);
            check(t.getNotesPerBeat() >= GrooveTemplate::minNotesPerBeat
                  && t.getNotesPerBeat() <= GrooveTemplate::maxNotesPerBeat);
            check(t.getNumShifts() <= GrooveTemplate::maxNotes);
            for (int s = 0; s < t.getNumShifts(); ++s)
                check(std::abs(t.getShift(s)) <= 1.0f);
            check(manager->getTemplateName(i).length() <= 40);

            editor->getHolder()->showTemplate(i);
            // a shown template gets one control per slot
            check(editor->getHolder()->getEditor()->getNumChildComponents() == t.getNumberOfNotes());

            for (double time : { 0.0, 0.37, 1.0, 7.9, 8.25, 61.3 })
            {
                const double grooved = t.applyToTime(time, edit);
                check(std::isfinite(grooved));
                // a shift moves by at most half a slot, never a whole beat at the slowest tempo
                check(std::abs(grooved - time) <= 0.7);
            }
        }
    }

    // keep the manager (and the saved settings) from growing run after run,
    // and leave the editor as a new one starts: the list as stored, the first shown
    while (manager->getNumTemplates() > before)
        manager->deleteTemplate(manager->getNumTemplates() - 1);
    editor->getGroovesList()->refresh();
    editor->getGroovesList()->getList()->selectRow(0, false, true);
    editor->getHolder()->showTemplate(0);
    // the repaints and notices posted meanwhile, so that nothing piles up
    MessageManager::getInstance()->dispatchPendingMessages();
    return 0;
}
