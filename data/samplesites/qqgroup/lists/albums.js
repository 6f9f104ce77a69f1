_Callback({"code":0,"subcode":0,"message":"","default":0,"data":{"total":4,"album":[
{
"coverurl" : "http:\/\/qungz.photo.store.qq.com\/qun\/31415926\/tuanjian\/cover\/200",
"createtime" : 1369440000,
"desc" : "",
"id" : "tuanjian",
"photocnt" : 17,
"title" : "团建活动",
"uin" : 20130525
},
{
"coverurl" : "http:\/\/qungz.photo.store.qq.com\/qun\/31415926\/nianhui\/cover\/200",
"createtime" : 1369440000,
"desc" : "",
"id" : "nianhui",
"photocnt" : 2,
"title" : "年会",
"uin" : 20130525
},
{
"coverurl" : "http:\/\/qungz.photo.store.qq.com\/qun\/31415926\/nianhui\/cover\/200",
"createtime" : 1369440000,
"desc" : "",
"id" : "untitled",
"photocnt" : 1,
"title" : "",
"uin" : 20130525
},
{
"coverurl" : "",
"createtime" : 1369440000,
"desc" : "",
"id" : "kong",
"photocnt" : 0,
"title" : "空相册",
"uin" : 20130525
}
]}});