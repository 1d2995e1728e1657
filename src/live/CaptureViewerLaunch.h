#pragma once

class QString;

// Shows the one capture viewer of the program and asks for a file in the capture folder.
// Other windows open the viewer through this, never through its window class.
void OpenCaptureViewer();
// Shows it with a capture already chosen.
void OpenCaptureViewer(const QString& path);
