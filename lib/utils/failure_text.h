#pragma once
// The text of a failure for messages and logs: the message of an HTTP failure (built from its
// kind and status, never from the URL), else what the exception says.
#include <QString>
#include <exception>

QString failureText(const std::exception& failure);
// For a caught `...`: the current exception's text.
QString currentFailureText();
// For a failure kept for later (e.g. one of several parallel requests).
QString failureText(std::exception_ptr failure);
