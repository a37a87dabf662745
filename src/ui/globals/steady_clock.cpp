/*
 * Starts a timer at construction and returns its elapsed milliseconds as a double.
 */
#include "ui/globals/steady_clock.h"

namespace tarvo::ui {

SteadyClock::SteadyClock(QObject* parent) : QObject(parent) { started_.start(); }

double SteadyClock::elapsed_ms() const { return static_cast<double>(started_.elapsed()); }

}  // namespace tarvo::ui
