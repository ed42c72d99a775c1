#pragma once
// Turns load failures into the translated messages screens show. `context` is a short
// English phrase naming what was being loaded ("library content").
#include <QString>
#include <exception>

class PlexHttpException;

// Time-outs and connection failures get their own texts; every other kind is logged and
// reported as "Failed to load <context>: <sentence>", the sentence saying whether the server
// failed or refused (never the status line). The message never holds the URL.
QString mapRequestErrorToMessage(const PlexHttpException& error, const QString& context);

// The human text of a failure for messages with a lead-in of their own ("Authentication
// failed: {error}"): a request failure's text by its kind (a time-out says the server was too
// slow, whatever the context), else what the failure says; never an exception's name.
QString describeFailure(std::exception_ptr failure, const QString& context);
// The same for the failure being handled (inside a catch block).
QString describeCurrentFailure();

// Logs the error and reports "Failed to load <context>: <error>".
QString mapUnexpectedErrorToMessage(const std::exception& error, const QString& context);
QString mapUnexpectedErrorToMessage(const QString& error, const QString& context);
