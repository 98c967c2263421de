// The general scripting secret: a table of secret set or not x parameter absent, wrong
// or right x the user's answers to the prompt; the prompt's limits.

#include "ScriptingTestSupport.h"

#include "scripting/PVLScriptingSecrets.h"

namespace {

// Calls PVLScriptingSecrets directly, without the command table. A test puts a secret in the
// keychain, queues the user's answers on the desktop, runs the check and then compares both the
// decision and the alerts that were shown.
class SecretsTest : public ScriptingTest
{
protected:
    // The check's answer; nullopt when it did not answer.
    std::optional<bool> check(const QVariantMap& parameters)
    {
        // The callback writes into this local by reference, so the answer has to arrive before
        // check() returns. processEvents() gives queued callbacks their chance; if none ran, the
        // result stays nullopt, which is neither allowed nor refused.
        std::optional<bool> allowed;
        PVLScriptingSecrets::careForScriptingSecretWithParams(parameters, "\"get_string_variable\" from a test",
                                                              [&](bool a) { allowed = a; });
        processEvents();
        return allowed;
    }
    // The alerts shown since the first `from` ones.
    QList<pvl::AlertRequest> alertsSince(qsizetype from) const { return desktop.alertsShown().mid(from); }
    static QStringList messages(const QList<pvl::AlertRequest>& alerts)
    {
        QStringList out;
        for (const pvl::AlertRequest& a : alerts)
            out << a.messageText;
        return out;
    }
    // In the secret prompt, index 0 submits the typed text and 1 cancels. The text can stay empty
    // for an alert without a secure field, as for the "try again" press after a wrong secret.
    static pvl::AlertResponse button(int index, const QString& text = {})
    {
        pvl::AlertResponse r;
        r.buttonIndex = index;
        r.secureText = text;
        return r;
    }
    // No button has index -1, and timedOut marks the alert as expired. The table expects this to
    // count as a refusal.
    static pvl::AlertResponse noAnswer()
    {
        pvl::AlertResponse r;
        r.buttonIndex = -1;
        r.timedOut = true;
        return r;
    }
};

TEST_F(SecretsTest, SecretTimesParameterTimesAnswer)
{
    const QString kSecret = "s3cr3t";
    // Each row queues one answer for each alert it expects. In "wrong, typed wrong, tried again
    // right", "nope" opens the prompt, "bad" leads to the "not correct" alert, button 0 there
    // opens the prompt again, and the right text then allows the request: three answers, three
    // titles.
    const struct
    {
        const char* label;
        bool secretSet;
        QVariant given; // invalid: no "shared_secret"
        QList<pvl::AlertResponse> answers;
        bool allowed;
        QStringList alerts;
    } cases[] = {
        {"no secret, none given", false, QVariant(), {}, true, {}},
        {"no secret, one given", false, "x", {}, true, {}},
        {"right secret", true, kSecret, {}, true, {}},
        {"absent, cancelled", true, QVariant(), {button(1)}, false, {"Shared Secret"}},
        {"absent, typed right", true, QVariant(), {button(0, kSecret)}, true, {"Shared Secret"}},
        {"wrong, typed wrong, cancelled",
         true,
         "nope",
         {button(0, "bad"), button(1)},
         false,
         {"Shared Secret", "Shared secret not correct"}},
        {"wrong, typed wrong, tried again right",
         true,
         "nope",
         {button(0, "bad"), button(0), button(0, kSecret)},
         true,
         {"Shared Secret", "Shared secret not correct", "Shared Secret"}},
        {"number given, typed right", true, 7, {button(0, kSecret)}, true, {"Shared Secret"}},
        {"absent, nobody answers", true, QVariant(), {noAnswer()}, false, {"Shared Secret"}},
        {"prefix of the secret", true, "s3cr3", {button(1)}, false, {"Shared Secret"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A keychain of its own for each row, so that a row without a secret cannot find the one
        // stored by the row before.
        pvl::InMemoryKeychain fresh;
        pvl::Keychain::setShared(&fresh);
        // The delegate holds on to a secret it has read, so swapping the keychain alone would
        // leave the previous row's copy in use.
        delegate->setScriptingSecret({});
        if (c.secretSet)
            fresh.writeGenericPassword("PVLScriptingSharedSecret", "Pivolan", kSecret);
        // The desktop keeps the alerts of the whole test, so each row compares only those after
        // this count.
        const qsizetype shownBefore = desktop.alertsShown().size();
        for (const pvl::AlertResponse& a : c.answers)
            desktop.queueAlertResponse(a);
        QVariantMap parameters{{"variableName", "x"}};
        // An absent parameter means no key at all, which is a different case from a key with a
        // wrong value.
        if (c.given.isValid())
            parameters.insert("shared_secret", c.given);
        // Compared as an optional, so a check that never answered fails the row even where a
        // refusal is expected.
        EXPECT_EQ(check(parameters), std::optional<bool>(c.allowed));
        EXPECT_EQ(messages(alertsSince(shownBefore)), c.alerts);
        // Every prompt closes by itself after a minute and names the request.
        for (const pvl::AlertRequest& a : alertsSince(shownBefore)) {
            EXPECT_EQ(a.timeoutSeconds, 60.0);
            if (a.messageText == "Shared Secret") {
                EXPECT_TRUE(a.hasSecureTextField);
                EXPECT_TRUE(a.informativeText.contains("\"get_string_variable\" from a test"));
                EXPECT_FALSE(a.informativeText.contains(kSecret));
            }
        }
    }
    // Each fresh keychain ends with its row, so the shared pointer goes back to the fixture's
    // before TearDown runs.
    pvl::Keychain::setShared(&keychain);
}

TEST_F(SecretsTest, SecretIsReadOnceAndTypedSecretPassesOnlyItsRequest)
{
    keychain.writeGenericPassword("PVLScriptingSharedSecret", "Pivolan", "abc");
    EXPECT_EQ(check({{"shared_secret", "abc"}}), true);
    EXPECT_EQ(delegate->scriptingSecret(), "abc");
    // Taken after the first check, which had to fetch the secret from the keychain. An unchanged
    // count after the second check shows that the delegate's copy was used.
    const int reads = keychain.readCount();
    EXPECT_EQ(check({{"shared_secret", "abc"}}), true);
    EXPECT_EQ(keychain.readCount(), reads); // the held secret answers on the fast path

    desktop.queueAlertResponse(button(0, "abc"));
    EXPECT_EQ(check({}), true);
    // The next request without the secret asks again.
    desktop.queueAlertResponse(button(1));
    EXPECT_EQ(check({}), false);
    // One prompt for the typed secret and one for the cancelled request; the two requests that
    // brought the secret along showed none.
    EXPECT_EQ(desktop.alertsShown().size(), 2);
}

TEST_F(SecretsTest, WhereNobodyCanAnswerTheRequestIsRefusedAtOnce)
{
    keychain.writeGenericPassword("PVLScriptingSharedSecret", "Pivolan", "abc");
    desktop.setUserCanAnswerAlerts(false);
    // No answer is queued here: the refusal must come without opening an alert, while a request
    // that brings the right secret still passes.
    EXPECT_EQ(check({}), false);
    EXPECT_EQ(check({{"shared_secret", "abc"}}), true);
    EXPECT_TRUE(desktop.alertsShown().isEmpty());
}

TEST_F(SecretsTest, HtmlSecretIsItsOwn)
{
    keychain.writeGenericPassword("PVLScriptingSharedSecret", "Pivolan", "general");
    keychain.writeGenericPassword("PVLHTMLScriptingSharedSecret", "Pivolan", "html");
    std::optional<bool> allowed;
    desktop.queueAlertResponse(button(1));
    // "general" is the right secret for the other check, but it counts as wrong here and leads to
    // the prompt, which the queued button 1 cancels.
    PVLScriptingSecrets::careForHTMLScriptingSecretWithParams({{"shared_secret", "general"}}, "page",
                                                              [&](bool a) { allowed = a; });
    EXPECT_EQ(allowed, false);
    ASSERT_EQ(desktop.alertsShown().size(), 1);
    EXPECT_EQ(desktop.alertsShown().first().messageText, "Shared Secret / Floating HTML View");
    // allowed still holds false from the first call, so true can only come from this one.
    PVLScriptingSecrets::careForHTMLScriptingSecretWithParams({{"shared_secret", "html"}}, "page",
                                                              [&](bool a) { allowed = a; });
    EXPECT_EQ(allowed, true);
}

TEST_F(SecretsTest, UrlPermissionCanBeGivenForGood)
{
    std::optional<bool> allowed;
    auto ask = [&] {
        // Cleared before each question, so that an earlier answer cannot pass for a new one.
        allowed.reset();
        PVLScriptingSecrets::showScriptingWarningIfNecessary([&](bool a) { allowed = a; });
        return allowed;
    };
    desktop.queueAlertResponse(button(1)); // No
    EXPECT_EQ(ask(), false);
    desktop.queueAlertResponse(button(0)); // Yes
    EXPECT_EQ(ask(), true);
    // A plain "Yes" covers one request and leaves nothing in the keychain; only button 2 stores
    // the lasting permission.
    EXPECT_FALSE(keychain.item("PVLAllowExternalURLScripting", "Pivolan"));
    desktop.queueAlertResponse(button(2)); // Yes, don't ask again
    EXPECT_EQ(ask(), true);
    EXPECT_EQ(keychain.item("PVLAllowExternalURLScripting", "Pivolan"), std::optional<QString>("GRN5"));
    // No answer is left in the queue, so the next request has to pass on the stored permission
    // alone, without another alert.
    const auto shown = desktop.alertsShown().size();
    EXPECT_EQ(ask(), true);
    EXPECT_EQ(desktop.alertsShown().size(), shown);
}

TEST_F(SecretsTest, KeychainThatNeverAnswersRefusesAfterTenSeconds)
{
    // Drops every callback, so neither a value nor an error ever comes back and only the check's
    // own time limit can end the wait.
    struct SilentKeychain : pvl::Keychain
    {
        void readGenericPassword(const QString&, const QString&, ReadCallback) override { }
        void writeGenericPassword(const QString&, const QString&, const QString&, WriteCallback) override { }
        void deleteGenericPassword(const QString&, const QString&, WriteCallback) override { }
    } silent;
    pvl::Keychain::setShared(&silent);
    std::optional<bool> allowed;
    PVLScriptingSecrets::careForScriptingSecretWithParams({}, "test", [&](bool a) { allowed = a; });
    // The two steps bracket the limit on the virtual clock: still open at 9.9 s, refused by 10.1
    // s.
    advance(9.9);
    EXPECT_FALSE(allowed.has_value());
    advance(0.2);
    EXPECT_EQ(allowed, false);
    // silent is a local of this test, so the fixture's keychain must be back before it goes out of
    // scope.
    pvl::Keychain::setShared(&keychain);
}

TEST(SecretCompareTest, EqualOnlyWhenEveryByteMatches)
{
    EXPECT_TRUE(PVLScriptingSecrets::secretsEqual("", ""));
    EXPECT_TRUE(PVLScriptingSecrets::secretsEqual("äbc", "äbc"));
    // A prefix is no match whichever side is the shorter one, and a difference in the last byte
    // alone is enough to fail.
    EXPECT_FALSE(PVLScriptingSecrets::secretsEqual("abc", "abcd"));
    EXPECT_FALSE(PVLScriptingSecrets::secretsEqual("abcd", "abc"));
    EXPECT_FALSE(PVLScriptingSecrets::secretsEqual("abc", "abd"));
    EXPECT_FALSE(PVLScriptingSecrets::secretsEqual("", "a"));
}

} // namespace
