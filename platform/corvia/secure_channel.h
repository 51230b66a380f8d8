// One connection of the device protocol: length-prefixed messages, a challenge-response handshake over
// the account's password with ephemeral key exchange, then every message encrypted and authenticated
// with per-direction session keys and implicit counters. The password never crosses the wire.
#pragma once

#include "platform/corvia/socket.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <initializer_list>
#include <string>
#include <vector>

struct gcry_cipher_handle;

namespace corvia {

// Largest message body either side accepts; anything longer closes the connection.
constexpr uint32_t kMaxMessage = 8u << 20;

enum class ConnKind : uint8_t { Control = 0, Stream = 1 };

// Outcome codes the server sends at the end of the handshake.
enum class HandshakeStatus : uint8_t { Ok = 0, BadCredentials = 1, Refused = 3 };

class CSecureChannel {
public:
    explicit CSecureChannel(CSocket&& socket);
    ~CSecureChannel();

    // Client side. Returns 0, or an error code; *status tells a rejected login from a broken link.
    int HandshakeClient(ConnKind kind, const std::string& account, const std::string& password, int timeoutMs,
                        HandshakeStatus* status);

    // Server side. lookup gives the password of an account (false: unknown account).
    using PasswordLookup = std::function<bool(const std::string& account, std::string* password)>;
    int HandshakeServer(int timeoutMs, const PasswordLookup& lookup, std::string* account, ConnKind* kind);

    // Thread-safe. Returns 1 or an error code.
    int Send(std::span<const uint8_t> plain) { return SendParts({plain}); }
    // One message made of the parts in order, encrypted straight from them.
    int SendParts(std::initializer_list<std::span<const uint8_t>> parts);
    // One reader at a time. Returns 1 with the message in plain, 0 when the peer closed, or an error
    // code (-209 time-out, -206 malformed or forged message). timeoutMs < 0 waits for a message without
    // limit, but once one has begun the rest must follow within kMessageRestMs.
    int Receive(std::vector<uint8_t>& plain, int timeoutMs);
    // The same without a copy: plain lies in the channel's own buffer, writable, until the next receive.
    int Receive(std::span<uint8_t>* plain, int timeoutMs);
    // True when bytes of the next message have already been read from the socket, so that a wait on
    // the descriptor would not see them.
    bool HasBuffered() const { return m_rxEnd > m_rxStart; }

    void Shutdown() { m_socket.Shutdown(); }
    int Fd() const { return m_socket.Fd(); }

    static constexpr int kMessageRestMs = 30000;

private:
    struct CipherFree {
        void operator()(gcry_cipher_handle* h) const;
    };
    using Cipher = std::unique_ptr<gcry_cipher_handle, CipherFree>;

    int SendPlain(std::span<const uint8_t> body);
    int ReceivePlain(std::vector<uint8_t>& body, int timeoutMs);
    // The next length-prefixed body, left in the receive buffer.
    int ReceiveBody(std::span<uint8_t>* body, int timeoutMs);
    // Reads until at least need bytes are buffered.
    int Fill(size_t need, int64_t deadlineMs);
    bool DeriveKeys(const uint8_t* passwordKey, const uint8_t* transcript, const uint8_t* kxRx,
                    const uint8_t* kxTx, bool client);

    // Encrypts the parts into out (their total size, then the tag).
    bool Seal(uint8_t* out, std::initializer_list<std::span<const uint8_t>> parts, size_t total);
    // Decrypts in place; the plain text is the message less its tag.
    bool Open(std::span<uint8_t> message);

    CSocket m_socket;
    std::mutex m_sendLock;
    bool m_secure = false;
    // AES-256-OCB where both ends have the instructions for it, else ChaCha20-Poly1305.
    bool m_aes = false;
    Cipher m_aesTx, m_aesRx;
    uint8_t m_txKey[32] = {};
    uint8_t m_rxKey[32] = {};
    uint64_t m_txCounter = 0;
    uint64_t m_rxCounter = 0;
    std::vector<uint8_t> m_sendBuffer;
    // Received bytes not yet taken: [m_rxStart, m_rxEnd) of m_rx.
    std::vector<uint8_t> m_rx;
    size_t m_rxStart = 0;
    size_t m_rxEnd = 0;
};

} // namespace corvia
