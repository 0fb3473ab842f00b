#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <optional>

namespace sv {
class HTTPRequestOperationManager;
}

// Told what the server-message poll wants shown, and when the poll has nothing more to do.
class TARNMessagingManagerDelegate {
public:
    virtual ~TARNMessagingManagerDelegate() = default;
    // A page to show once, with a close button enabled after `timeOut` seconds. The URL is the
    // server's and invalid when its text was not a URL.
    virtual void messagingManageRequestedLaunchOfURLWithCloseButtonAndTimeOut(
        const QUrl& url, bool withCloseButton, int timeOut)
        = 0;
    virtual void messagingManagerDidClose() = 0;
};

// Asks the application API on every activation whether the maker has a message for the user
// or a newer version to announce, and has the page shown once: what was seen lives in the user
// defaults "ktarnwickLastMessage" and "kLastVersionUpdateSeen", advanced before the page shows.
// The very first answer of each kind is only remembered. A reply whose number is missing or not
// a number is ignored as a whole, so a broken reply never resets what was seen. An empty reply
// changes nothing and leaves the manager open. Lives on the main thread; requests complete there.
class TARNMessagingManager : public std::enable_shared_from_this<TARNMessagingManager> {
public:
    static constexpr const char* kLastMessageKey = "ktarnwickLastMessage";
    static constexpr const char* kLastVersionKey = "kLastVersionUpdateSeen";
    static constexpr int kMessageCloseButtonDelay = 5;

    // initWithDelegate: the delegate is not owned; clear it before it goes.
    [[nodiscard]] static std::shared_ptr<TARNMessagingManager> create(TARNMessagingManagerDelegate* delegate);
    ~TARNMessagingManager();

    void fetchLatestMessage();
    // Tells the delegate that the manager is done, then forgets it.
    void close();

    [[nodiscard]] TARNMessagingManagerDelegate* delegate() const { return m_delegate; }
    void setDelegate(TARNMessagingManagerDelegate* delegate) { m_delegate = delegate; }
    [[nodiscard]] qint64 lastMessageID() const { return m_lastMessageID; }
    [[nodiscard]] qint64 seenUpdateTextFor() const { return m_seenUpdateTextFor; }

    // The poll's URL for the numbers as they are now.
    [[nodiscard]] static QString requestURL(qint64 lastMessage, qint64 seenVersion);
    // Takes a successful reply, given the numbers that were sent with its request.
    void handleReply(const QVariant& reply, qint64 sentLastMessage, qint64 sentSeenVersion);
    // A whole number, or the text of one; nothing for anything else.
    [[nodiscard]] static std::optional<qint64> strictInteger(const QVariant& value);

private:
    explicit TARNMessagingManager(TARNMessagingManagerDelegate* delegate);
    void readSeenNumbers();
    void takeAnnouncement(qint64 announced, qint64 sent, const char* key, const QVariant& urlText, int closeDelay);

    TARNMessagingManagerDelegate* m_delegate = nullptr;
    std::unique_ptr<sv::HTTPRequestOperationManager> m_manager;
    qint64 m_lastMessageID = 0;
    qint64 m_seenUpdateTextFor = 0;
};
