// The dry run's report for a person, as the command line prints it and the window shows it.
#pragma once

#include "pack/Preflight.h"

#include <QString>

// Who answers the questions that a run would ask: the command line's --yes (or its absence),
// or the user of the window, asked during the run.
enum class QuestionAnswers { ByOption, ByUser };

// The preflight for a person: the checks' outcome, the questions, the sites, the copy, the
// space and every site's linked files, then the verdict.
QString PreflightText(const PreflightReport& report,
                      QuestionAnswers answers = QuestionAnswers::ByOption);
