#pragma once

// VST 2 plug-ins that Debian packages for Linux, used as oracles by the
// plug-in host's tests (scripts/debian-packages.txt installs them). The facts
// were found by asking each plug-in, and agree with what its package says.

namespace vsttest
{

struct RealPlugin
{
    const char* package;
    /** The plug-in file, or for a bundle its ".vst" folder. */
    const char* path;
    const char* kind; // "reverb", "effect", "synth"
    /** The exported entry the host uses: "VSTPluginMain", else "main". */
    const char* entry;
    int numInputs, numOutputs;
    bool isSynth, hasEditor;
    /** It creates its instance only with an X display (otherwise it ends or
        crashes the process that loads it). */
    bool needsDisplay;
    /** The loader can unmap it once closed; some keep themselves mapped
        (unique C++ symbols, or libraries they pull in holding on to them). */
    bool unloadable;
    /** It answers effEditGetRect before its editor is opened. */
    bool sizeBeforeEditorOpens = true;
    /** The module that holds its functions, when the plug-in file is only a
        small loader of a shared core. */
    const char* codeIn = nullptr;
};

inline const RealPlugin realPlugins[] = {
    { "dragonfly-reverb-vst", "/usr/lib/lxvst/DragonflyEarlyReflections-vst.so", "reverb", "main", 2, 2, false, true,
      false, true },
    { "dragonfly-reverb-vst", "/usr/lib/lxvst/DragonflyHallReverb-vst.so", "reverb", "main", 2, 2, false, true, false,
      true },
    { "dragonfly-reverb-vst", "/usr/lib/lxvst/DragonflyPlateReverb-vst.so", "reverb", "main", 2, 2, false, true, false,
      true },
    { "dragonfly-reverb-vst", "/usr/lib/lxvst/DragonflyRoomReverb-vst.so", "reverb", "main", 2, 2, false, true, false,
      true },
    { "zynaddsubfx-vst", "/usr/lib/vst/ZynAddSubFX.so", "synth", "main", 0, 2, true, false, false, false },
    { "zynaddsubfx-vst", "/usr/lib/vst/ZynReverb.so", "reverb", "main", 2, 2, false, false, false, false },
    { "amsynth", "/usr/lib/vst/amsynth_vst.so", "synth", "VSTPluginMain", 0, 2, true, true, true, false },
    { "lsp-plugins-vst", "/usr/lib/vst/lsp-plugins/compressor-stereo.so", "effect", "VSTPluginMain", 2, 2, false, true,
      false, true, false, "/usr/lib/vst/lsp-plugins/lsp-plugins-vst2-1.2.5.so" },
    { "dpf-plugins-vst", "/usr/lib/vst/Kars-vst.so", "synth", "main", 0, 1, true, false, false, true },
    { "dpf-plugins-vst", "/usr/lib/vst/ProM.vst", "effect", "main", 2, 2, false, true, true, true },
};

/** The module of lsp-plugins-vst that every one of its plug-ins loads: it
    exports no entry, so a scan ignores it (without a warning). */
inline const char* const lspCoreModule = "/usr/lib/vst/lsp-plugins/lsp-plugins-vst2-1.2.5.so";

} // namespace vsttest
