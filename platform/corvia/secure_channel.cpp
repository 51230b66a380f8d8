#include "platform/corvia/secure_channel.h"

#include "platform/corvia/corvia.h"
#include "platform/corvia/wire.h"

#include <sodium.h>

namespace corvia {

namespace {
constexpr uint8_t kMagic[4] = {'C', 'R', 'V', '1'};
constexpr size_t kMaxAccount = 63;
constexpr size_t kTag = crypto_aead_chacha20poly1305_ietf_ABYTES;
static_assert(crypto_aead_aes256gcm_ABYTES == kTag && crypto_aead_aes256gcm_NPUBBYTES == 12 &&
              crypto_aead_chacha20poly1305_ietf_NPUBBYTES == 12);
constexpr uint8_t kCipherAes = 1;

bool AesAvailable() {
    return sodium_init() >= 0 && crypto_aead_aes256gcm_is_available();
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

CSecureChannel::CSecureChannel(CSocket&& socket) : m_socket(socket.Release()) {
    static_assert(sizeof(AesState) >= sizeof(crypto_aead_aes256gcm_state));
}

CSecureChannel::~CSecureChannel() {
    sodium_memzero(m_txKey, sizeof m_txKey);
    sodium_memzero(m_rxKey, sizeof m_rxKey);
    if (m_aesTx)
        sodium_memzero(m_aesTx.get(), sizeof(AesState));
    if (m_aesRx)
        sodium_memzero(m_aesRx.get(), sizeof(AesState));
}

int CSecureChannel::SendPlain(std::span<const uint8_t> body) {
    CWireWriter w;
    w.U32(static_cast<uint32_t>(body.size()));
    w.Raw(body);
    std::lock_guard lock(m_sendLock);
    return m_socket.WriteAll(w.Data().data(), w.Data().size());
}

int CSecureChannel::ReceivePlain(std::vector<uint8_t>& body, int timeoutMs) {
    uint8_t head[4];
    int r = m_socket.ReadExact(head, 4, timeoutMs);
    if (r <= 0)
        return r;
    uint32_t n = LoadU32(head);
    if (n == 0 || n > kMaxMessage + kTag)
        return CORVIA_ERR_PROTOCOL;
    body.resize(n);
    // Once a message has begun the rest must follow promptly; a stalled peer is a time-out.
    r = m_socket.ReadExact(body.data(), n, timeoutMs < 0 ? 30000 : timeoutMs);
    if (r == 0)
        return CORVIA_ERR_NETWORK;
    return r;
}

void CSecureChannel::DeriveKeys(const uint8_t* passwordKey, const uint8_t* transcript, const uint8_t* kxRx,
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
        m_aesTx = std::make_unique<AesState>();
        m_aesRx = std::make_unique<AesState>();
        auto tx = reinterpret_cast<crypto_aead_aes256gcm_state*>(m_aesTx->opaque);
        auto rx = reinterpret_cast<crypto_aead_aes256gcm_state*>(m_aesRx->opaque);
        crypto_aead_aes256gcm_beforenm(tx, m_txKey);
        crypto_aead_aes256gcm_beforenm(rx, m_rxKey);
    }
    m_secure = true;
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
    hello.U8(AesAvailable() ? kCipherAes : 0);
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
    if (!cr.AtEnd() || memcmp(magic.data(), kMagic, 4) != 0 || cipher > kCipherAes ||
        (cipher == kCipherAes && !AesAvailable())) {
        sodium_memzero(sk, sizeof sk);
        return CORVIA_ERR_PROTOCOL;
    }
    m_aes = cipher == kCipherAes;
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
    DeriveKeys(pwKey.b, transcript.b, rx.b, tx.b, true);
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
    m_aes = (ciphers & kCipherAes) && AesAvailable();
    *kind = static_cast<ConnKind>(k);
    account->assign(name.begin(), name.end());

    uint8_t pk[crypto_kx_PUBLICKEYBYTES], sk[crypto_kx_SECRETKEYBYTES], nonce[32];
    crypto_kx_keypair(pk, sk);
    randombytes_buf(nonce, sizeof nonce);
    CWireWriter challenge;
    challenge.Raw(kMagic, 4);
    challenge.Raw(pk, sizeof pk);
    challenge.Raw(nonce, sizeof nonce);
    challenge.U8(m_aes ? kCipherAes : 0);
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
    DeriveKeys(pwKey.b, transcript.b, rx.b, tx.b, false);
    return CORVIA_OK;
}

bool CSecureChannel::Seal(uint8_t* out, std::span<const uint8_t> plain) {
    uint8_t nonce[12];
    Nonce(m_txCounter++, nonce);
    unsigned long long clen = 0;
    if (m_aes)
        return crypto_aead_aes256gcm_encrypt_afternm(
                   out, &clen, plain.data(), plain.size(), nullptr, 0, nullptr, nonce,
                   reinterpret_cast<crypto_aead_aes256gcm_state*>(m_aesTx->opaque)) == 0;
    return crypto_aead_chacha20poly1305_ietf_encrypt(out, &clen, plain.data(), plain.size(), nullptr, 0,
                                                     nullptr, nonce, m_txKey) == 0;
}

bool CSecureChannel::Open(std::vector<uint8_t>& message) {
    uint8_t nonce[12];
    Nonce(m_rxCounter++, nonce);
    unsigned long long mlen = 0;
    int r = m_aes ? crypto_aead_aes256gcm_decrypt_afternm(
                        message.data(), &mlen, nullptr, message.data(), message.size(), nullptr, 0, nonce,
                        reinterpret_cast<crypto_aead_aes256gcm_state*>(m_aesRx->opaque))
                  : crypto_aead_chacha20poly1305_ietf_decrypt(message.data(), &mlen, nullptr, message.data(),
                                                              message.size(), nullptr, 0, nonce, m_rxKey);
    if (r != 0)
        return false;
    message.resize(mlen);
    return true;
}

int CSecureChannel::Send(std::span<const uint8_t> plain) {
    if (!m_secure || plain.size() > kMaxMessage)
        return CORVIA_ERR_INVALID_ARGUMENT;
    std::lock_guard lock(m_sendLock);
    m_sendBuffer.resize(4 + plain.size() + kTag);
    StoreU32(m_sendBuffer.data(), static_cast<uint32_t>(plain.size() + kTag));
    if (!Seal(m_sendBuffer.data() + 4, plain))
        return CORVIA_ERR_PROTOCOL;
    return m_socket.WriteAll(m_sendBuffer.data(), m_sendBuffer.size());
}

int CSecureChannel::Receive(std::vector<uint8_t>& plain, int timeoutMs) {
    if (!m_secure)
        return CORVIA_ERR_PROTOCOL;
    int r = ReceivePlain(plain, timeoutMs);
    if (r <= 0)
        return r;
    if (plain.size() < kTag || !Open(plain))
        return CORVIA_ERR_PROTOCOL;
    return 1;
}

} // namespace corvia
