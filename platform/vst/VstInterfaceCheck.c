/* Compiles the interface header as C: plug-ins written in C build against it,
   and its layout assertions hold for a C compiler too. */
#include "platform/vst/VstInterface.h"

int brevaluneVstInterfaceEffectSize(void) { return (int) sizeof(AEffect); }
