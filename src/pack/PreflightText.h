// The dry run's report for a person, as the command line prints it and the window shows it.
#pragma once

#include "pack/Preflight.h"

#include <QString>

// The preflight for a person: the checks' outcome, the questions as `answers` answers them,
// the sites, the copy, the space and every site's linked files, then the verdict.
QString PreflightText(const PreflightReport& report,
                      QuestionAnswers answers = QuestionAnswers::ByOption);
