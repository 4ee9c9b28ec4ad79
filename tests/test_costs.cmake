# Included by ctest (each test program's directory names its program in qubrex_program): the longest
# tests are given a COST, their seconds in a run of the whole suite at -j 8, so that ctest starts
# them first, beside the rest, even where it has no times of an earlier run (a fresh clone); else
# one of them started among the last tests would run on alone at the end. A test of several
# parameters is named without its "  # GetParam() = ..." tail. ctest keeps to the times of earlier
# runs where it has them.
set(qubrex_long_tests
    EveryExample/ReadmeRun.FromTheRepositoryTop/alanine 300
    CritNames.CrystalOnAnInversionCentreNamesEachAtomWithItsCode 195
    CritCrystal.TheSettingsOfOneCrystalGiveItsPointsAndTheirCount 130
    MoleculeBox.TheBenzeneOnTheInversionCentreLiesWholeInItsBox 127
    CritCrystal.HydrogenBondsLieAroundTheMoleculeOfTheParametersFile 119
    EveryCommandsFile/RestrictiveUmask.TheSameExampleRunsAgainInItsFolder/grid 112
    EveryCommandsFile/RestrictiveUmask.TheSameExampleRunsAgainInItsFolder/fast_energy 106
    EveryCommandsFile/RestrictiveUmask.TheSameExampleRunsAgainInItsFolder/integration 90
    ReadOnlyInputs.ANamedPipeIsReadWholeWhenWrittenAndRefusedWhenNot 70
    FastAccuracy.DimersAgreeWithTheExactPairIntegrals 60
    EnergyFloor.PairsOfNeutralAtomsStayWithinTheFloorAndTheReportSaysWhereAnEnergyLiesWithinIt 60
    EveryCommandsFile/RestrictiveUmask.TheSameExampleRunsAgainInItsFolder/energy 57
    NoBasinChosen.InteTableIsAllZeroAndTheRunGoesOn 54
    EveryCommandsFile/RestrictiveUmask.AnExampleWritesWhatItWritesUnderTheUsualUmask/fast_energy 53
    EveryStoredCommandsFile/TypedCommandsFile.LeavesAJournalThatReplaysAndThatTheNextSessionReplaces/grid 47
    EveryCommandsFile/RestrictiveUmask.AnExampleWritesWhatItWritesUnderTheUsualUmask/grid 46
    FourierSession.EachMapIsTheOneItsReportNamesAfterANoiseReducedMap 42
    EveryCommandsFile/RestrictiveUmask.AnExampleWritesWhatItWritesUnderTheUsualUmask/integration 42
    EveryCommandsFile/RestrictiveUmask.TheSameExampleRunsAgainInItsFolder/basins 40
    StandardStreams.InputsThatWouldBeLostOrNeverEndAreRefusedAndTheOthersRun 39
    MoleculeBox.TheMethanolOnTheMirrorHasABoxSymmetricAboutIt 38
    CommentLines.WhereTheDialogueAsksAgainArePassedOver 31
    SharedFolders.AColleaguesEntryAtANameTheRunWritesSendsTheRunsOwnBeside 31
    ReadOnlyInputs.AFileInTheWayOfInteThatCannotBeReadWholeIsKept 31
    SpecialPosition.WhatWasNotIntegratedIsTheRestOfTheMoleculeInEitherSetting 30
    EveryCommandsFile/RestrictiveUmask.AnExampleWritesWhatItWritesUnderTheUsualUmask/energy 30
    InteSession.EveryBoxEngineCountsTheElectronsOfWater 28
    EveryCommandsFile/RestrictiveUmask.AnExampleWritesWhatItWritesUnderTheUsualUmask/basins 27
    SpecialPosition.ZcOfAMoleculeOnATwoFoldAxisAgreesWithItWrittenWholeInP1 27
    BasinsSession.ZvOfWaterIsTheSameOnAnyNumberOfThreadsAndItsCheckFileStaysSmall 27
    EveryExample/ReadmeRun.FromTheRepositoryTop/fast_energy 26
    EveryStoredCommandsFile/TypedCommandsFile.LeavesAJournalThatReplaysAndThatTheNextSessionReplaces/electrostatics 25
    CellF000.AMapOfTheCellIsJudgedAgainstTheElectronsOfTheCell 24
    StoredAnswers.FilesAreReadAndWrittenWhereTheAnswersNameThem 24
    RestrictiveUmaskRun.TheSecondInteTakesTheTranscriptTheRunMadeWithoutReadingIt 24
    FieldAccuracy.WaterPlaneAboveTheMoleculeHasNoScatter 23
    BasinsSession.ZcPopulationsOfWaterAgreeWithTheZeroFluxPartition 23
    EveryCommandsFile/RestrictiveUmask.TheSameExampleRunsAgainInItsFolder/electrostatics 23
    EveryExample/ReadmeRun.FromTheRepositoryTop/integration 22
    EveryCommandsFile/RestrictiveUmask.TheSameExampleRunsAgainInItsFolder/stat 22
    FieldAccuracy.GradientNormOfTheWaterPotential 21
    Journal.CommandLinesTheProgramRunsItselfAndAtomsTheModelLacksReplay 21
    LibraryPipes.APipeWithAWriterIsReadWholeOneWithoutIsRefusedNeverWaitedFor 21
    CellF000.AMissBeyondWhatTheNodesCanMissNamesWhatMadeTheMap 20
    FixedFields.MillionsOfRandomValuesMatchTheFieldRoutines 20
)
foreach(qubrex_test IN LISTS ${qubrex_program}_TESTS)
  string(REGEX REPLACE "  # .*" "" qubrex_bare "${qubrex_test}")
  list(FIND qubrex_long_tests "${qubrex_bare}" qubrex_at)
  if(qubrex_at GREATER -1)
    math(EXPR qubrex_at "${qubrex_at} + 1")
    list(GET qubrex_long_tests ${qubrex_at} qubrex_cost)
    set_tests_properties("${qubrex_test}" PROPERTIES COST ${qubrex_cost})
  endif()
endforeach()
