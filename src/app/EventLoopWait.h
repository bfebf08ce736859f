// Waiting for the window's own work without freezing it: the screenshot of a run and the
// window tests wait so for a worker thread to reach a point.
#pragma once

#include <functional>

// Turns the event loop, idle between looks, until `done` holds or `timeoutMs` passed; returns
// `done()`.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 120000);
