// Puts the viewer's block flow routines, item builders and shared table intrinsic context into
// the scene build's services, and the scene's table solver behind the table group builder, once,
// before the first scene is built.
#pragma once

void InstallViewerSceneBuildServices();
