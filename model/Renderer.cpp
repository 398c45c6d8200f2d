#include "model/Renderer.h"

std::atomic<bool> Renderer::isRendering { false };
