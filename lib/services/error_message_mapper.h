#pragma once
// Turns failures into the translated sentences screens show: one sentence per kind of
// request failure (never the status line, the URL or an exception's name).
#include <QString>
#include <exception>

// The human text of a failure for messages with a lead-in of their own ("Authentication
// failed: {error}"): a request failure's text by its kind (a time-out says the server was too
// slow, whatever the context), else what the failure says; never an exception's name.
QString describeFailure(std::exception_ptr failure, const QString& context);
// The same for the failure being handled (inside a catch block).
QString describeCurrentFailure();
// "Failed to load <name>: <sentence>", `name` being the translated name of what was loaded
// (a tab, the folders): the same words for every load a screen shows as failed.
QString describeLoadFailure(std::exception_ptr failure, const QString& name);
