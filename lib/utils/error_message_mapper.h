#pragma once
// Turns load failures into the translated messages screens show. `context` is a short
// English phrase naming what was being loaded ("library content").
#include <QString>
#include <exception>

class PlexHttpException;

// Time-outs and connection failures get their own texts; every other kind is logged and
// reported as "Failed to load <context>: <message>". The message never holds the URL.
QString mapRequestErrorToMessage(const PlexHttpException& error, const QString& context);

// Logs the error and reports "Failed to load <context>: <error>".
QString mapUnexpectedErrorToMessage(const std::exception& error, const QString& context);
QString mapUnexpectedErrorToMessage(const QString& error, const QString& context);
