/*
 * Checks that model and UI code can reach the delegate's state without holding the delegate. A
 * PVLAppServices object supplies the model's services for as long as it lives, while
 * PVLValueTransformer finds the master preset as soon as a delegate exists.
 */
#include "PvlTest.h"
#include "StoreRows.h"

#include "app/PVLAppServices.h"
#include "app/PivolanAppDelegate.h"
#include "app/ui/PVLAttributedString.h"
#include "app/ui/PVLValueTransformer.h"
#include "model/PVLData.h"
#include "model/PivolanDataModel.h"

class AppServicesTest : public PvlTest
{ };

TEST_F(AppServicesTest, VocabularyDecodesStoredRichTextOnlyWhileInstalled)
{
    PVLAttributedString rich;
    rich.text = QStringLiteral("Hello\nWorld");
    const QByteArray data = AttributedStringCoderHelper::encodeAttributedString(rich);

    PivolanAppDelegate delegate;
    {
        PVLAppServices services(delegate);
        // The line break survives the round trip, and the result is an optional, so text that
        // cannot be decoded differs from empty text.
        EXPECT_EQ(pvl::PVLData::services().attributedStringPlainText(data), std::optional<QString>("Hello\nWorld"));
        EXPECT_EQ(pvl::PVLData::services().attributedStringPlainText("not an archive"), std::nullopt);
    }
    // The same bytes decoded inside the block, so it is the end of the services object that takes
    // the decoder away.
    EXPECT_EQ(pvl::PVLData::services().attributedStringPlainText(data), std::nullopt);
}

TEST_F(AppServicesTest, SystemGenerationFlagsFollowTheDelegate)
{
    PivolanAppDelegate delegate;
    PVLAppServices services(delegate);
    for (bool on : {false, true}) {
        // The services were built before the loop, so both answers must be read from the delegate
        // at each call, not copied at construction.
        delegate.setRunningOnMojave(on);
        delegate.setRunningOnElCapitan(on);
        EXPECT_EQ(pvl::PVLData::services().runningOnMojave(), on);
        EXPECT_EQ(pvl::PVLData::services().runningOnElCapitan(), on);
    }
}

TEST_F(AppServicesTest, TransformersReadTheDelegatesMasterPresetWithoutAProvider)
{
    pvl::ObjectContext store(PivolanDataModel::model(), nullptr);
    Preset* master = PvlRows::addPreset(store, "Default", 2);
    PivolanAppDelegate delegate;
    EXPECT_EQ(PVLValueTransformer::masterPreset(), nullptr);
    delegate.setMasterPreset(master);
    EXPECT_EQ(PVLValueTransformer::masterPreset(), master);
}
