#pragma once

#include <Platform/Http/HTTPRequestOperationManager.h>

#include <QUrl>

// A GET whose reply is always asked of the server, never taken from the URL cache: the
// catalogue, the ash areas and the flight histories change on the server's side, and a
// screen that asks for them wants what is there now.
[[nodiscard]] std::shared_ptr<sv::HTTPRequestOperation> getFresh(sv::HTTPRequestOperationManager& manager,
    const QUrl& url, sv::HTTPRequestOperation::Success success, sv::HTTPRequestOperation::Failure failure);
