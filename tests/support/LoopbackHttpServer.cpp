/*
 * Runs one worker thread that accepts connections on a loopback port and handles them one after
 * another: read the request, record it, take the next scripted reply, send it. Tests call addReply
 * and requests from their own thread, so both lists sit behind one mutex, while an atomic flag
 * ends the worker's loops at destruction. A reply has to be queued before the request that needs
 * it arrives.
 */
#include "tests/support/LoopbackHttpServer.h"

namespace velk::test
{
namespace
{
constexpr int maxConnections = 64;
constexpr int pollMs = 50;
} // namespace

LoopbackHttpServer::LoopbackHttpServer()
{
    // Port 0 lets the system pick a free one; it is read back before the worker starts.
    listener.createListener (0, "127.0.0.1");
    boundPort = listener.getBoundPort();
    worker = std::thread ([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The flag goes first, so the worker finds it set once closing the listener ends its wait for
    // a connection; the loops inside handle look at it between polls of 50 ms.
    stopping = true;
    listener.close();

    if (worker.joinable())
        worker.join();
}

juce::String LoopbackHttpServer::url (const juce::String& path) const
{
    return "http://127.0.0.1:" + juce::String (boundPort) + path;
}

void LoopbackHttpServer::addReply (Reply reply)
{
    std::lock_guard<std::mutex> guard (lock);
    replies.push_back (std::move (reply));
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const
{
    std::lock_guard<std::mutex> guard (lock);
    return recorded;
}

void LoopbackHttpServer::serve()
{
    for (int served = 0; served < maxConnections && ! stopping; ++served)
    {
        std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

        if (client == nullptr)
            return;

        handle (*client);
    }
}

void LoopbackHttpServer::handle (juce::StreamingSocket& client)
{
    juce::MemoryBlock received;
    char buffer[2048];
    int headerEnd = -1;

    while (headerEnd < 0 && ! stopping && received.getSize() < 65536)
    {
        if (client.waitUntilReady (true, pollMs) != 1)
            continue;

        const int got = client.read (buffer, (int) sizeof (buffer), false);

        if (got <= 0)
            return;

        received.append (buffer, (size_t) got);
        headerEnd = received.toString().indexOf ("\r\n\r\n");
    }

    if (headerEnd < 0)
        return;

    const auto text = received.toString();
    const auto head = text.substring (0, headerEnd);
    const auto requestLine = head.upToFirstOccurrenceOf ("\r\n", false, false);

    int contentLength = 0;
    for (auto line : juce::StringArray::fromLines (head))
        if (line.startsWithIgnoreCase ("Content-Length:"))
            contentLength = line.fromFirstOccurrenceOf (":", false, false).trim().getIntValue();

    auto body = text.substring (headerEnd + 4);
    // Content-Length counts bytes, so the body is measured as UTF-8: "é" is one character but two
    // bytes.
    while ((int) body.getNumBytesAsUTF8() < contentLength && ! stopping)
    {
        if (client.waitUntilReady (true, pollMs) != 1)
            continue;

        const int got = client.read (buffer, (int) sizeof (buffer), false);
        if (got <= 0)
            break;

        body += juce::String::fromUTF8 (buffer, got);
    }

    Reply reply;
    {
        std::lock_guard<std::mutex> guard (lock);
        recorded.push_back ({ requestLine.upToFirstOccurrenceOf (" ", false, false),
                              requestLine.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false),
                              body });

        // With the script used up, the request is still recorded and gets a 404 instead of
        // hanging.
        if (! replies.empty())
        {
            reply = replies.front();
            replies.pop_front();
        }
        else
        {
            reply.status = 404;
            reply.body = "not found";
        }
    }

    if (reply.stall)
    {
        // Holds the only worker, so no later connection is served until the destructor sets the
        // flag.
        while (! stopping)
            juce::Thread::sleep (pollMs);
        return;
    }

    // Converted first so that Content-Length is the byte count of what is sent.
    const auto payload = reply.body.toStdString();
    juce::String response;
    response << "HTTP/1.1 " << reply.status << (reply.status == 200 ? " OK" : " Other") << "\r\n"
             << "Content-Type: text/xml\r\n"
             << "Content-Length: " << (int) payload.size() << "\r\n"
             << "Connection: close\r\n";

    if (reply.location.isNotEmpty())
        response << "Location: " << reply.location << "\r\n";

    response << "\r\n";
    const auto headerBytes = response.toStdString() + payload;
    client.write (headerBytes.data(), (int) headerBytes.size());
}
} // namespace velk::test
