// The layout entry's forwarder to the kernel (the layout folder may not include the kernel).
#include "htmlviewer/tables/uHtmlViewerLayoutKernel.h"

THtmlLayoutKernel BuildHtmlLayoutKernel(const std::vector<THtmlLayoutBlock>& ABlocks, float AViewportWidth) {
  return BuildLayoutKernel(ABlocks, AViewportWidth);
}
