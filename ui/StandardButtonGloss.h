#pragma once

/** The 80 x 27 RGBA PNG sheen drawn over every standard button. */
extern const unsigned char standardButtonGlossPng[];
extern const int standardButtonGlossPngSize;
