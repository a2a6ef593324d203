#pragma once
// The chain of byte primitives of every branch operation, one row per
// operation number: X(number, first primitive, ..., last primitive).
// This table is the one source of the 256 specialised loops; 254 and 255 are
// one operation and end up as one function.
// Operations 51, 53, 55, 188 and 249 store 0; the chains of 86, 145 and 183
// always give 255, 0 and 65.

#define KESTRUNE_BRANCH_CHAINS(X) \
    X(0, popxor, ror<3>, sq, rolx) \
    X(1, shlx, rol<1>, and_y, dbl) \
    X(2, popxor, rev, shlx, popxor) \
    X(3, rolx, rol<3>, xor_y, rol<1>) \
    X(4, not_, shrx, rolx, sub97) \
    X(5, popxor, xor_y, shlx, shrx) \
    X(6, shlx, rol<3>, not_, sub97) \
    X(7, dbl, rolx, popxor, not_) \
    X(8, not_, rol<2>, shlx) \
    X(9, xor_y, xrol<4>, shrx, xrol<2>) \
    X(10, not_, sq, rol<3>, sq) \
    X(11, ror<2>, and_y, rolx) \
    X(12, xrol<2>, sq, xrol<2>, not_) \
    X(13, rol<1>, xor_y, shrx, ror<3>) \
    X(14, shrx, shlx, sq) \
    X(15, xrol<2>, shlx, and_y, sub97) \
    X(16, xrol<4>, sq, rol<1>, not_) \
    X(17, xor_y, sq, ror<3>, not_) \
    X(18, xrol<4>, rol<1>) \
    X(19, sub97, ror<3>, shlx, dbl) \
    X(20, and_y, xor_y, rev, xrol<2>) \
    X(21, rol<1>, xor_y, dbl, and_y) \
    X(22, shlx, rev, sq, rol<1>) \
    X(23, rol<4>, popxor, and_y) \
    X(24, dbl, shrx, xrol<4>, rol<1>) \
    X(25, popxor, rol<3>, rolx, sub97) \
    X(26, sq, popxor, dbl, rev) \
    X(27, ror<3>, and_y, xrol<4>, rol<1>) \
    X(28, shlx, dbl, dbl, ror<3>) \
    X(29, sq, xor_y, shrx, dbl) \
    X(30, and_y, xrol<4>, rol<1>, shlx) \
    X(31, xrol<2>, shlx, sq) \
    X(32, rol<3>, rev, xrol<4>) \
    X(33, rolx, xrol<4>, rev, sq) \
    X(34, sub97, shlx, shlx, sub97) \
    X(35, dbl, not_, rol<1>, xor_y) \
    X(36, popxor, rol<2>, xrol<2>) \
    X(37, rolx, shrx, shrx, sq) \
    X(38, shrx, rol<3>, popxor, rolx) \
    X(39, xrol<2>, xor_y, shrx, and_y) \
    X(40, rolx, xor_y, popxor, xor_y) \
    X(41, ror<3>, sub97, rol<3>, xrol<4>) \
    X(42, rol<4>, xrol<2>, rolx) \
    X(43, and_y, dbl, and_y, sub97) \
    X(44, popxor, popxor, rol<3>, rolx) \
    X(45, rol<2>, and_y, popxor) \
    X(46, popxor, dbl, ror<3>, xrol<4>) \
    X(47, ror<3>, and_y, ror<3>, shlx) \
    X(48, rolx, ror<3>) \
    X(49, popxor, dbl, rev, xrol<4>) \
    X(50, rev, rol<3>, dbl, rol<1>) \
    X(51, const0) \
    X(52, rolx, shrx, not_, popxor) \
    X(53, const0) \
    X(54, rev, xor_y) \
    X(55, const0) \
    X(56, xrol<2>, sq, not_, rol<1>) \
    X(57, rolx, rev) \
    X(58, rev, xrol<2>, and_y, dbl) \
    X(59, rol<1>, sq, rolx, not_) \
    X(60, xor_y, not_, sq, rol<3>) \
    X(61, ror<3>, shlx) \
    X(62, and_y, xrol<2>, dbl) \
    X(63, ror<3>, popxor, sub97, dbl) \
    X(64, xor_y, rev, xrol<4>, sq) \
    X(65, xrol<2>, sq) \
    X(66, xrol<2>, xrol<4>) \
    X(67, rol<1>, popxor, xrol<2>, ror<3>) \
    X(68, and_y, xrol<4>, xor_y) \
    X(69, dbl, sq, rev, shrx) \
    X(70, xor_y, sq, shrx, xrol<4>) \
    X(71, ror<3>, not_, sq, shlx) \
    X(72, rev, popxor, xor_y, shlx) \
    X(73, rol<3>, rev, sub97) \
    X(74, sq, rol<3>, rev, and_y) \
    X(75, sq, popxor, and_y, xrol<4>) \
    X(76, rolx, xrol<2>, ror<3>, shrx) \
    X(77, rol<3>, dbl, shlx, popxor) \
    X(78, rolx, rev, sq, sub97) \
    X(79, xrol<4>, xrol<2>, dbl, sq) \
    X(80, rolx, shlx, dbl, and_y) \
    X(81, xrol<4>, shlx, rolx, popxor) \
    X(82, xor_y, shrx) \
    X(83, shlx, rol<5>) \
    X(84, sub97, rol<1>, shlx, dbl) \
    X(85, shrx, xor_y, rolx, shlx) \
    X(86, xrol<4>, rolx, xrol<4>, not_) \
    X(87, dbl, ror<1>, xrol<4>, dbl) \
    X(88, xrol<2>, rol<1>, sq, not_) \
    X(89, dbl, sq, xrol<2>) \
    X(90, rev, ror<2>, shrx) \
    X(91, popxor, and_y, xrol<4>, rev) \
    X(92, popxor, not_, popxor, and_y) \
    X(93, xrol<2>, sq, and_y, dbl) \
    X(94, rol<1>, rolx, and_y, shlx) \
    X(95, rol<3>, not_) \
    X(96, xrol<4>, popxor, rol<1>) \
    X(97, rol<1>, shlx, popxor, shrx) \
    X(98, xrol<4>, shlx, shrx, xrol<4>) \
    X(99, xrol<4>, sub97, rev, shrx) \
    X(100, rolx, shlx, rev, popxor) \
    X(101, shrx, popxor, shrx, not_) \
    X(102, rol<3>, sub97, dbl, rol<3>) \
    X(103, rol<1>, rev, xor_y, rolx) \
    X(104, rev, popxor, ror<3>, dbl) \
    X(105, shlx, rol<3>, rolx, xrol<2>) \
    X(106, rev, xrol<4>, rol<1>, sq) \
    X(107, shrx, xror<2>) \
    X(108, and_y, xrol<2>) \
    X(109, sq, rolx, xor_y, xrol<2>) \
    X(110, dbl, xrol<4>, shrx) \
    X(111, sq, rev, sq, shrx) \
    X(112, not_, sub97) \
    X(113, ror<2>, popxor, not_) \
    X(114, rol<1>, rev, rolx, not_) \
    X(115, rolx, ror<3>, and_y, rol<3>) \
    X(116, and_y, xor_y, popxor, shlx) \
    X(117, shlx, rol<3>, shlx, and_y) \
    X(118, shrx, dbl, shlx, ror<3>) \
    X(119, rev, xrol<2>, not_, xor_y) \
    X(120, xrol<2>, sq, xor_y, rev) \
    X(121, shrx, dbl, popxor, sq) \
    X(122, xrol<4>, rolx, rol<1>, xrol<2>) \
    X(123, and_y, not_, ror<2>) \
    X(124, xrol<4>, xor_y, not_) \
    X(125, rev, xrol<2>, dbl, shrx) \
    X(126, rol<1>, rev) \
    X(127, shlx, sq, and_y, xor_y) \
    X(128, rolx, xrol<4>, rol<1>) \
    X(129, not_, popxor, popxor, shrx) \
    X(130, shrx, rolx, rol<1>, xrol<4>) \
    X(131, sub97, rol<1>, popxor, sq) \
    X(132, and_y, rev, ror<1>, xrol<6>) \
    X(133, xor_y, ror<3>, xrol<2>, shlx) \
    X(134, xrol<4>, rol<1>, and_y) \
    X(135, shrx, xrol<2>, dbl, rev) \
    X(136, shrx, sub97, xor_y, ror<3>) \
    X(137, ror<3>, shrx, rev, rolx) \
    X(138, dbl, sub97) \
    X(139, xrol<2>, rol<3>) \
    X(140, rol<3>, xrol<6>, xor_y, ror<3>) \
    X(141, rol<1>, sub97, popxor, dbl) \
    X(142, and_y, ror<3>, rev, xrol<2>) \
    X(143, and_y, rol<3>, shrx, shlx) \
    X(144, rolx, shlx, not_, rolx) \
    X(145, rev, xrol<4>, xrol<2>, xrol<4>) \
    X(146, and_y, shlx, and_y, popxor) \
    X(147, not_, shlx, xrol<4>, sq) \
    X(148, and_y, ror<3>, shlx, sub97) \
    X(149, xor_y, rev, sub97, dbl) \
    X(150, shlx, shlx, and_y) \
    X(151, dbl, shlx, sq) \
    X(152, shrx, not_, shlx, xrol<2>) \
    X(153, rol<4>) \
    X(154, ror<3>, not_, xor_y, popxor) \
    X(155, sub97, xor_y, popxor, xor_y) \
    X(156, shrx, shrx, rol<4>) \
    X(157, shrx, shlx, rolx, rol<1>) \
    X(158, popxor, rol<3>, dbl, rol<1>) \
    X(159, sub97, xor_y, rolx, xor_y) \
    X(160, shrx, rev, rol<4>) \
    X(161, ror<3>, rolx) \
    X(162, sq, rev, xrol<2>, sub97) \
    X(163, shlx, sub97, xrol<4>, rol<1>) \
    X(164, sq, popxor, sub97, not_) \
    X(165, xrol<4>, xor_y, shlx, dbl) \
    X(166, rol<3>, dbl, xrol<2>, not_) \
    X(167, sq, shrx) \
    X(168, rolx, and_y, rolx, rol<1>) \
    X(169, rol<1>, shlx, xrol<4>, and_y) \
    X(170, sub97, rev, sub97, sq) \
    X(171, rol<3>, sub97, popxor, rev) \
    X(172, xrol<4>, sub97, shlx, rol<1>) \
    X(173, not_, shlx, sq, dbl) \
    X(174, not_, rolx, popxor, popxor) \
    X(175, rol<3>, sub97, sq, ror<3>) \
    X(176, xor_y, sq, xor_y, ror<3>) \
    X(177, popxor, xrol<4>, and_y) \
    X(178, and_y, dbl, not_, rol<1>) \
    X(179, xrol<2>, dbl, shrx, rev) \
    X(180, shrx, xrol<4>, xor_y, sub97) \
    X(181, not_, shlx, xrol<2>, ror<3>) \
    X(182, xor_y, rol<2>, xrol<4>) \
    X(183, dbl, sub97, sub97, sq) \
    X(184, shlx, sq, ror<3>, xor_y) \
    X(185, xrol<4>, rol<1>, shrx) \
    X(186, xrol<2>, xrol<4>, sub97, shrx) \
    X(187, xor_y, not_, dbl, rol<3>) \
    X(188, const0) \
    X(189, rol<1>, xrol<4>, xor_y, sub97) \
    X(190, ror<3>, shrx, and_y, xrol<2>) \
    X(191, dbl, rol<3>, rolx, shrx) \
    X(192, dbl, shlx, dbl, sq) \
    X(193, and_y, shlx, rolx, rol<1>) \
    X(194, and_y, rolx, shlx, and_y) \
    X(195, popxor, xrol<2>, xor_y, xrol<4>) \
    X(196, rol<3>, rev, shlx, rol<1>) \
    X(197, xrol<4>, rolx, sq, sq) \
    X(198, shrx, shrx, rev, rol<1>) \
    X(199, not_, dbl, sq, xor_y) \
    X(200, shrx, popxor) \
    X(201, ror<3>, xrol<6>, xrol<4>, not_) \
    X(202, xor_y, not_, rolx, ror<3>) \
    X(203, xor_y, and_y, rol<1>, rolx) \
    X(204, ror<3>, xrol<2>, rolx, xor_y) \
    X(205, popxor, xrol<4>, shlx, dbl) \
    X(206, xrol<4>, popxor) \
    X(207, popxor, popxor) \
    X(208, dbl, dbl, rol<3>) \
    X(209, ror<3>, rev, popxor, sub97) \
    X(210, xrol<2>, rolx, ror<3>, not_) \
    X(211, xrol<4>, dbl, sub97, rol<7>) \
    X(212, rolx, xrol<2>) \
    X(213, dbl, shlx, rol<3>, sub97) \
    X(214, xor_y, sub97, shrx, not_) \
    X(215, xor_y, and_y, shlx, sq) \
    X(216, rolx, not_, sub97, and_y) \
    X(217, ror<3>, dbl, ror<3>, xrol<4>) \
    X(218, rev, not_, sq, sub97) \
    X(219, xrol<4>, rol<3>, and_y, rev) \
    X(220, rol<1>, shlx, rev, shlx) \
    X(221, ror<3>, xor_y, not_, rev) \
    X(222, shrx, shlx, xor_y, sq) \
    X(223, rol<3>, xor_y, rolx, sub97) \
    X(224, xrol<2>, rol<4>, shlx) \
    X(225, not_, shrx, rev, rol<3>) \
    X(226, rev, sub97, sq, xor_y) \
    X(227, not_, shlx, sub97, and_y) \
    X(228, dbl, shrx, dbl, popxor) \
    X(229, rol<3>, rolx, xrol<2>, popxor) \
    X(230, sq, and_y, rolx, rolx) \
    X(231, rol<3>, shrx, xor_y, rev) \
    X(232, sq, sq, xrol<4>, rol<1>) \
    X(233, rol<1>, popxor, rol<3>, popxor) \
    X(234, and_y, sq, shrx, xor_y) \
    X(235, xrol<2>, sq, rol<3>, not_) \
    X(236, xor_y, dbl, and_y, sub97) \
    X(237, ror<3>, shlx, xrol<2>, rol<3>) \
    X(238, rol<5>, sub97) \
    X(239, ror<2>, sq, and_y) \
    X(240, not_, dbl, and_y, shlx) \
    X(241, xrol<4>, popxor, xor_y, rol<1>) \
    X(242, dbl, dbl, sub97, xor_y) \
    X(243, ror<3>, xrol<2>, popxor, rol<1>) \
    X(244, xrol<2>, rev, ror<3>) \
    X(245, sub97, ror<3>, xrol<2>) \
    X(246, dbl, rol<1>, shrx, dbl) \
    X(247, rol<2>, xrol<2>, not_) \
    X(248, not_, sub97, popxor, ror<3>) \
    X(249, const0) \
    X(250, and_y, rolx, popxor, xrol<4>) \
    X(251, dbl, popxor, rev, xrol<2>) \
    X(252, rev, xrol<4>, xrol<2>, shlx) \
    X(253, rol<3>, xrol<2>, xor_y, rol<3>) \
    X(254, popxor, xror<2>) \
    X(255, popxor, xror<2>)
