#include "platform/corvia/secure_channel.h"

#include "platform/corvia/corvia.h"
#include "platform/corvia/wire.h"

#include <gcrypt.h>
#include <sodium.h>

#include <mutex>

namespace corvia {

namespace {
constexpr uint8_t kMagic[4] = {'C', 'R', 'V', '1'};
constexpr size_t kMaxAccount = 63;
constexpr size_t kTag = crypto_aead_chacha20poly1305_ietf_ABYTES;
static_assert(crypto_aead_chacha20poly1305_ietf_NPUBBYTES == 12);
// Cipher offered and chosen in the handshake. Code 1 (AES-256-GCM) is no longer offered: its GHASH
// cost more than the AES itself and held a busy device to a third of what OCB allows.
constexpr uint8_t kCipherAesOcb = 2;
// What one read asks the socket for: many frames of a busy stream arrive with one call.
constexpr size_t kReadBuffer = 256u << 10;
// Every handshake message is far below this: a greeting with the longest account name is 102 bytes.
constexpr uint32_t kMaxHandshakeMessage = 256;
constexpr size_t kHandshakeBuffer = 4 + kMaxHandshakeMessage;

// Whether the processor has AES instructions (libsodium's test, which also asks for carry-less multiply).
bool AesAvailable() {
    return sodium_init() >= 0 && crypto_aead_aes256gcm_is_available();
}

// libgcrypt is used for its ciphers only; nothing of it needs secure memory.
bool GcryptReady() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
            if (!gcry_check_version(GCRYPT_VERSION))
                return;
            gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
            gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        }
        ready = true;
    });
    return ready;
}

gcry_cipher_hd_t OpenAesOcb(const uint8_t key[32]) {
    gcry_cipher_hd_t h = nullptr;
    if (!GcryptReady() || gcry_cipher_open(&h, GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_OCB, 0) != 0)
        return nullptr;
    if (gcry_cipher_setkey(h, key, 32) != 0) {
        gcry_cipher_close(h);
        return nullptr;
    }
    return h;
}

// Key that proves knowledge of the password; bound to the account name.
void PasswordKey(const std::string& account, const std::string& password, uint8_t out[32]) {
    crypto_generichash_state st;
    crypto_generichash_init(&st, nullptr, 0, 32);
    static const char label[] = "corvia-password";
    crypto_generichash_update(&st, reinterpret_cast<const uint8_t*>(label), sizeof label);
    uint8_t n = static_cast<uint8_t>(account.size());
    crypto_generichash_update(&st, &n, 1);
    crypto_generichash_update(&st, reinterpret_cast<const uint8_t*>(account.data()), account.size());
    crypto_generichash_update(&st, reinterpret_cast<const uint8_t*>(password.data()), password.size());
    crypto_generichash_final(&st, out, 32);
}

void Mac(const uint8_t key[32], const char* label, const uint8_t transcript[32], const uint8_t* extra,
         uint8_t out[32]) {
    crypto_generichash_state st;
    crypto_generichash_init(&st, key, 32, 32);
    crypto_generichash_update(&st, reinterpret_cast<const uint8_t*>(label), strlen(label));
    crypto_generichash_update(&st, transcript, 32);
    if (extra)
        crypto_generichash_update(&st, extra, 32);
    crypto_generichash_final(&st, out, 32);
}

void Nonce(uint64_t counter, uint8_t out[crypto_aead_chacha20poly1305_ietf_NPUBBYTES]) {
    memset(out, 0, crypto_aead_chacha20poly1305_ietf_NPUBBYTES);
    StoreU64(out, counter);
}

struct SecretBytes {
    uint8_t b[32];
    ~SecretBytes() { sodium_memzero(b, sizeof b); }
};
} // namespace

void CSecureChannel::CipherFree::operator()(gcry_cipher_handle* h) const {
    gcry_cipher_close(h); // wipes the key schedule
}

CSecureChannel::CSecureChannel(CSocket&& socket) : m_socket(socket.Release()) {
    // Bounds a blocking read; a read with no message begun simply waits again.
    if (m_socket.IsOpen())
        m_socket.SetReceiveTimeout(kMessageRestMs);
}

CSecureChannel::~CSecureChannel() {
    sodium_memzero(m_txKey, sizeof m_txKey);
    sodium_memzero(m_rxKey, sizeof m_rxKey);
}

int CSecureChannel::SendPlain(std::span<const uint8_t> body) {
    CWireWriter w;
    w.U32(static_cast<uint32_t>(body.size()));
    w.Raw(body);
    std::lock_guard lock(m_sendLock);
    return m_socket.WriteAll(w.Data().data(), w.Data().size());
}

int CSecureChannel::Fill(size_t need, int64_t deadlineMs) {
    if (m_rxEnd - m_rxStart >= need)
        return 1;
    // Before the handshake a peer has proved nothing: it gets room for a handshake message and no more.
    const size_t readSize = m_secure ? kReadBuffer : kHandshakeBuffer;
    if (m_rx.size() < readSize)
        m_rx.resize(readSize);
    if (m_rxStart > 0 && (m_rx.size() - m_rxStart < need || m_rx.size() - m_rxEnd < readSize / 4)) {
        // Move the part already read (less than one message) to the front, so that the rest fits and
        // reads are not squeezed into the end of the buffer.
        memmove(m_rx.data(), m_rx.data() + m_rxStart, m_rxEnd - m_rxStart);
        m_rxEnd -= m_rxStart;
        m_rxStart = 0;
    }
    while (m_rxEnd - m_rxStart < need) {
        if (m_rxEnd == m_rx.size()) {
            // Full of bytes that did arrive: grow with them, never straight to what the peer announced.
            m_rx.resize(std::min(m_rxStart + need, m_rx.size() * 2));
        }
        int n = m_socket.ReadSome(m_rx.data() + m_rxEnd, m_rx.size() - m_rxEnd, deadlineMs);
        // The socket's own time-out ends a blocking read only when a message has begun.
        if (n == CORVIA_ERR_TIMEOUT && deadlineMs < 0 && !HasBuffered())
            continue;
        if (n <= 0)
            return n;
        m_rxEnd += static_cast<size_t>(n);
    }
    return 1;
}

int CSecureChannel::ReceiveBody(std::span<uint8_t>* body, int timeoutMs) {
    if (!HasBuffered())
        m_rxStart = m_rxEnd = 0;
    int r = Fill(4, timeoutMs < 0 ? -1 : CSocket::NowMs() + timeoutMs);
    if (r <= 0)
        return r == 0 && HasBuffered() ? CORVIA_ERR_NETWORK : r;
    uint32_t n = LoadU32(m_rx.data() + m_rxStart);
    if (n == 0 || n > (m_secure ? kMaxMessage + kTag : kMaxHandshakeMessage))
        return CORVIA_ERR_PROTOCOL;
    // Once a message has begun the rest must follow promptly; a stalled peer is a time-out.
    r = Fill(4 + size_t{n}, timeoutMs < 0 ? -1 : CSocket::NowMs() + timeoutMs);
    if (r == 0)
        return CORVIA_ERR_NETWORK;
    if (r < 0)
        return r;
    *body = {m_rx.data() + m_rxStart + 4, n};
    m_rxStart += 4 + size_t{n};
    return 1;
}

int CSecureChannel::ReceivePlain(std::vector<uint8_t>& body, int timeoutMs) {
    std::span<uint8_t> view;
    int r = ReceiveBody(&view, timeoutMs);
    if (r > 0)
        body.assign(view.begin(), view.end());
    return r;
}

bool CSecureChannel::DeriveKeys(const uint8_t* passwordKey, const uint8_t* transcript, const uint8_t* kxRx,
                                const uint8_t* kxTx, bool client) {
    // The client's transmit key is the server's receive key.
    const uint8_t* c2s = client ? kxTx : kxRx;
    const uint8_t* s2c = client ? kxRx : kxTx;
    uint8_t a[32], b[32];
    Mac(passwordKey, "c2s", transcript, c2s, a);
    Mac(passwordKey, "s2c", transcript, s2c, b);
    memcpy(client ? m_txKey : m_rxKey, a, 32);
    memcpy(client ? m_rxKey : m_txKey, b, 32);
    sodium_memzero(a, 32);
    sodium_memzero(b, 32);
    if (m_aes) {
        // The key schedules are made once; each message only sets its nonce.
        m_aesTx.reset(OpenAesOcb(m_txKey));
        m_aesRx.reset(OpenAesOcb(m_rxKey));
        if (!m_aesTx || !m_aesRx)
            return false;
    }
    m_secure = true;
    return true;
}

int CSecureChannel::HandshakeClient(ConnKind kind, const std::string& account, const std::string& password,
                                    int timeoutMs, HandshakeStatus* status) {
    *status = HandshakeStatus::Refused;
    if (account.size() > kMaxAccount)
        return CORVIA_ERR_INVALID_ARGUMENT;
    uint8_t pk[crypto_kx_PUBLICKEYBYTES], sk[crypto_kx_SECRETKEYBYTES];
    crypto_kx_keypair(pk, sk);
    CWireWriter hello;
    hello.Raw(kMagic, 4);
    hello.U8(static_cast<uint8_t>(kind));
    hello.U8(static_cast<uint8_t>(account.size()));
    hello.Raw(account.data(), account.size());
    hello.Raw(pk, sizeof pk);
    hello.U8(AesAvailable() ? kCipherAesOcb : 0);
    int r = SendPlain(hello.Data());
    if (r < 0) {
        sodium_memzero(sk, sizeof sk);
        return r;
    }
    std::vector<uint8_t> challenge;
    r = ReceivePlain(challenge, timeoutMs);
    if (r <= 0) {
        sodium_memzero(sk, sizeof sk);
        return r == 0 ? CORVIA_ERR_NETWORK : r;
    }
    CWireReader cr(challenge);
    auto magic = cr.Raw(4);
    auto serverPk = cr.Raw(crypto_kx_PUBLICKEYBYTES);
    cr.Raw(32); // server nonce, covered by the transcript
    uint8_t cipher = cr.U8();
    if (!cr.AtEnd() || memcmp(magic.data(), kMagic, 4) != 0 || (cipher != 0 && cipher != kCipherAesOcb) ||
        (cipher == kCipherAesOcb && !AesAvailable())) {
        sodium_memzero(sk, sizeof sk);
        return CORVIA_ERR_PROTOCOL;
    }
    m_aes = cipher == kCipherAesOcb;
    SecretBytes rx, tx, pwKey, transcript;
    int kx = crypto_kx_client_session_keys(rx.b, tx.b, pk, sk, serverPk.data());
    sodium_memzero(sk, sizeof sk);
    if (kx != 0)
        return CORVIA_ERR_PROTOCOL;
    PasswordKey(account, password, pwKey.b);
    crypto_generichash_state st;
    crypto_generichash_init(&st, nullptr, 0, 32);
    crypto_generichash_update(&st, hello.Data().data(), hello.Data().size());
    crypto_generichash_update(&st, challenge.data(), challenge.size());
    crypto_generichash_final(&st, transcript.b, 32);

    uint8_t proof[32];
    Mac(pwKey.b, "client", transcript.b, nullptr, proof);
    r = SendPlain(proof);
    if (r < 0)
        return r;
    std::vector<uint8_t> result;
    r = ReceivePlain(result, timeoutMs);
    if (r <= 0)
        return r == 0 ? CORVIA_ERR_NETWORK : r;
    CWireReader rr(result);
    uint8_t code = rr.U8();
    if (!rr.Ok())
        return CORVIA_ERR_PROTOCOL;
    if (code == static_cast<uint8_t>(HandshakeStatus::BadCredentials) && rr.AtEnd()) {
        *status = HandshakeStatus::BadCredentials;
        return CORVIA_ERR_NO_PERMISSION;
    }
    auto serverProof = rr.Raw(32);
    if (code != 0 || !rr.AtEnd())
        return CORVIA_ERR_PROTOCOL;
    uint8_t expected[32];
    Mac(pwKey.b, "server", transcript.b, nullptr, expected);
    // A device that cannot prove the password is not the device we meant.
    if (sodium_memcmp(expected, serverProof.data(), 32) != 0)
        return CORVIA_ERR_PROTOCOL;
    if (!DeriveKeys(pwKey.b, transcript.b, rx.b, tx.b, true))
        return CORVIA_ERR_RESOURCE;
    *status = HandshakeStatus::Ok;
    return CORVIA_OK;
}

int CSecureChannel::HandshakeServer(int timeoutMs, const PasswordLookup& lookup, std::string* account,
                                    ConnKind* kind) {
    std::vector<uint8_t> hello;
    int r = ReceivePlain(hello, timeoutMs);
    if (r <= 0)
        return r == 0 ? CORVIA_ERR_NETWORK : r;
    CWireReader hr(hello);
    auto magic = hr.Raw(4);
    uint8_t k = hr.U8();
    uint8_t n = hr.U8();
    auto name = hr.Raw(n);
    auto clientPk = hr.Raw(crypto_kx_PUBLICKEYBYTES);
    uint8_t ciphers = hr.U8();
    if (!hr.AtEnd() || memcmp(magic.data(), kMagic, 4) != 0 || k > 1 || n > kMaxAccount)
        return CORVIA_ERR_PROTOCOL;
    m_aes = (ciphers & kCipherAesOcb) && AesAvailable();
    *kind = static_cast<ConnKind>(k);
    account->assign(name.begin(), name.end());

    uint8_t pk[crypto_kx_PUBLICKEYBYTES], sk[crypto_kx_SECRETKEYBYTES], nonce[32];
    crypto_kx_keypair(pk, sk);
    randombytes_buf(nonce, sizeof nonce);
    CWireWriter challenge;
    challenge.Raw(kMagic, 4);
    challenge.Raw(pk, sizeof pk);
    challenge.Raw(nonce, sizeof nonce);
    challenge.U8(m_aes ? kCipherAesOcb : 0);
    SecretBytes rx, tx, pwKey, transcript;
    int kx = crypto_kx_server_session_keys(rx.b, tx.b, pk, sk, clientPk.data());
    sodium_memzero(sk, sizeof sk);
    if (kx != 0)
        return CORVIA_ERR_PROTOCOL;
    r = SendPlain(challenge.Data());
    if (r < 0)
        return r;
    std::vector<uint8_t> proof;
    r = ReceivePlain(proof, timeoutMs);
    if (r <= 0)
        return r == 0 ? CORVIA_ERR_NETWORK : r;
    if (proof.size() != 32)
        return CORVIA_ERR_PROTOCOL;

    crypto_generichash_state st;
    crypto_generichash_init(&st, nullptr, 0, 32);
    crypto_generichash_update(&st, hello.data(), hello.size());
    crypto_generichash_update(&st, challenge.Data().data(), challenge.Data().size());
    crypto_generichash_final(&st, transcript.b, 32);

    std::string password;
    bool known = lookup(*account, &password);
    PasswordKey(*account, password, pwKey.b);
    sodium_memzero(password.data(), password.size());
    uint8_t expected[32];
    Mac(pwKey.b, "client", transcript.b, nullptr, expected);
    // An unknown account fails exactly like a wrong password.
    if (!known || sodium_memcmp(expected, proof.data(), 32) != 0) {
        uint8_t status = static_cast<uint8_t>(HandshakeStatus::BadCredentials);
        SendPlain({&status, 1});
        return CORVIA_ERR_NO_PERMISSION;
    }
    CWireWriter result;
    result.U8(0);
    uint8_t serverProof[32];
    Mac(pwKey.b, "server", transcript.b, nullptr, serverProof);
    result.Raw(serverProof, 32);
    r = SendPlain(result.Data());
    if (r < 0)
        return r;
    if (!DeriveKeys(pwKey.b, transcript.b, rx.b, tx.b, false))
        return CORVIA_ERR_RESOURCE;
    return CORVIA_OK;
}

bool CSecureChannel::Seal(uint8_t* out, std::initializer_list<std::span<const uint8_t>> parts, size_t total) {
    uint8_t nonce[12];
    Nonce(m_txCounter++, nonce);
    if (!m_aes) {
        uint8_t* p = out;
        for (auto part : parts) {
            memcpy(p, part.data(), part.size());
            p += part.size();
        }
        unsigned long long clen = 0;
        return crypto_aead_chacha20poly1305_ietf_encrypt(out, &clen, out, total, nullptr, 0, nullptr, nonce,
                                                         m_txKey) == 0;
    }
    // OCB takes whole blocks until its last call. The leading parts (a message head, a frame header)
    // are small: they are copied to the output with enough of the last part to end on a block and
    // encrypted there; the rest of the last part is encrypted straight from where it lies.
    gcry_cipher_hd_t h = m_aesTx.get();
    if (gcry_cipher_reset(h) != 0 || gcry_cipher_setiv(h, nonce, sizeof nonce) != 0)
        return false;
    const std::span<const uint8_t> last = parts.size() ? *(parts.end() - 1) : std::span<const uint8_t>{};
    size_t head = 0;
    for (auto part = parts.begin(); part + 1 < parts.end(); ++part) {
        memcpy(out + head, part->data(), part->size());
        head += part->size();
    }
    const size_t blocks = (head + 15) / 16 * 16;
    const size_t borrowed = std::min(blocks - head, last.size());
    memcpy(out + head, last.data(), borrowed);
    head += borrowed;
    if (head == total) {
        if (gcry_cipher_final(h) != 0 || gcry_cipher_encrypt(h, out, total, out, total) != 0)
            return false;
    } else if ((head > 0 && gcry_cipher_encrypt(h, out, head, out, head) != 0) || gcry_cipher_final(h) != 0 ||
               gcry_cipher_encrypt(h, out + head, total - head, last.data() + borrowed, total - head) != 0) {
        return false;
    }
    return gcry_cipher_gettag(h, out + total, kTag) == 0;
}

bool CSecureChannel::Open(std::span<uint8_t> message) {
    uint8_t nonce[12];
    Nonce(m_rxCounter++, nonce);
    const size_t length = message.size() - kTag;
    if (!m_aes) {
        unsigned long long mlen = 0;
        return crypto_aead_chacha20poly1305_ietf_decrypt(message.data(), &mlen, nullptr, message.data(),
                                                         message.size(), nullptr, 0, nonce, m_rxKey) == 0;
    }
    gcry_cipher_hd_t h = m_aesRx.get();
    // Decrypted in place; a message whose tag does not match is dropped whole, never handed on.
    return gcry_cipher_reset(h) == 0 && gcry_cipher_setiv(h, nonce, sizeof nonce) == 0 &&
           gcry_cipher_final(h) == 0 &&
           gcry_cipher_decrypt(h, message.data(), length, message.data(), length) == 0 &&
           gcry_cipher_checktag(h, message.data() + length, kTag) == 0;
}

int CSecureChannel::SendParts(std::initializer_list<std::span<const uint8_t>> parts) {
    size_t total = 0;
    for (auto part : parts)
        total += part.size();
    if (!m_secure || total > kMaxMessage)
        return CORVIA_ERR_INVALID_ARGUMENT;
    const size_t length = 4 + total + kTag;
    std::lock_guard lock(m_sendLock);
    // The buffer only grows: sizing it down and up again would clear the regrown part every time.
    if (m_sendBuffer.size() < length)
        m_sendBuffer.resize(length);
    StoreU32(m_sendBuffer.data(), static_cast<uint32_t>(total + kTag));
    if (!Seal(m_sendBuffer.data() + 4, parts, total))
        return CORVIA_ERR_PROTOCOL;
    return m_socket.WriteAll(m_sendBuffer.data(), length);
}

int CSecureChannel::Receive(std::span<uint8_t>* plain, int timeoutMs) {
    if (!m_secure)
        return CORVIA_ERR_PROTOCOL;
    std::span<uint8_t> message;
    int r = ReceiveBody(&message, timeoutMs);
    if (r <= 0)
        return r;
    if (message.size() < kTag || !Open(message))
        return CORVIA_ERR_PROTOCOL;
    *plain = message.first(message.size() - kTag);
    return 1;
}

int CSecureChannel::Receive(std::vector<uint8_t>& plain, int timeoutMs) {
    std::span<uint8_t> view;
    int r = Receive(&view, timeoutMs);
    if (r == 1)
        plain.assign(view.begin(), view.end());
    return r;
}

} // namespace corvia
